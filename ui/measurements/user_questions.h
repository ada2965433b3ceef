// What the window asks its user, and what it tells them of a failure: the
// file dialogs, the unsaved edits on closing, a file changed on disk. An
// interface, so that the window's tests answer for the user.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace decayfit {

class UserQuestions {
public:
    virtual ~UserQuestions() = default;

    enum class UnsavedAnswer { save, discard, cancel };
    // The table of `name` has edits not saved: save them, discard them, or go on editing?
    virtual UnsavedAnswer askAboutUnsavedEdits(QWidget* window, const QString& name) = 0;
    // `name` changed on disk since it was read or saved: write over it?
    virtual bool askToOverwriteChangedFile(QWidget* window, const QString& name) = 0;
    // Sample files to open, from `folder`; none when cancelled.
    virtual QStringList askFilesToOpen(QWidget* window, const QString& folder) = 0;
    // A file to write, offered as `suggested`, of one of `filters` ("PNG (*.png)");
    // a name without an extension gets the chosen filter's. Empty when cancelled.
    virtual QString askFileToWrite(QWidget* window, const QString& title, const QString& suggested,
                                   const QStringList& filters) = 0;
    // A failure, said in full.
    virtual void tellFailure(QWidget* window, const QString& text) = 0;
};

// The questions as boxes and file dialogs.
class DialogQuestions : public UserQuestions {
public:
    UnsavedAnswer askAboutUnsavedEdits(QWidget* window, const QString& name) override;
    bool askToOverwriteChangedFile(QWidget* window, const QString& name) override;
    QStringList askFilesToOpen(QWidget* window, const QString& folder) override;
    QString askFileToWrite(QWidget* window, const QString& title, const QString& suggested,
                           const QStringList& filters) override;
    void tellFailure(QWidget* window, const QString& text) override;
};

}  // namespace decayfit
