// One window per folder: a later start in the folder of a running window
// brings that window to the front instead of opening the folder's report
// again. The copies find each other through a local socket named after the
// folder and the user (runtime/running_copy_socket.h), heard by the event loop.
#pragma once

#include <QObject>
#include <QString>
#include <memory>

class QSocketNotifier;
class QWidget;

namespace decayfit {

// The socket's name for this folder and this user: the same for every path
// to the folder, another for another folder or user.
QString runningCopyName(const QString& folder);

// Asks the window running in `folder`, if any, to come to the front. True
// once it has answered that it did; false when no copy answers (none runs,
// the socket is left from a copy that ended, or the copy is stopped), and
// then nothing has been asked of the folder's files.
bool bringRunningCopyToFront(const QString& folder);

class RunningCopyListener;
class RunningCopyQuestion;

// Answers later starts in `folder` for `window` while it exists.
class RunningCopyServer : public QObject {
    Q_OBJECT

public:
    // Only to be made while this copy holds the folder's report, so that a
    // socket of that name is known to be left over and is replaced.
    RunningCopyServer(const QString& folder, QWidget& window);
    ~RunningCopyServer() override;

    bool isListening() const;

private:
    void takeQuestions();
    void hear(std::unique_ptr<RunningCopyQuestion> question);
    void bringToFront();

    QWidget& window_;
    std::unique_ptr<RunningCopyListener> listener_;
    QSocketNotifier* newQuestions_ = nullptr;
};

}  // namespace decayfit
