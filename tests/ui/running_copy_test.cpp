// One window per folder: the socket's name for a folder, and a later start
// that finds the window of its folder, no window, or a socket left behind.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <future>

#include "ui/running_copy.h"

using decayfit::bringRunningCopyToFront;
using decayfit::runningCopyName;
using decayfit::RunningCopyServer;

// Each test gets a new temporary folder from init, which Qt Test runs before every test function
// and every data row. Where an answer is expected, the window stays in the main thread and the
// question comes from a second one.
class RunningCopyTest : public QObject {
    Q_OBJECT

private slots:
    void init();

    void nameOfAFolder_data();
    void nameOfAFolder();
    void laterStartBringsTheWindowForward();
    void noWindowNoAnswer();
    void socketLeftBehindIsReplaced();

private:
    // Asks from another thread, as another program would: the window's
    // answer needs this thread's event loop.
    static bool askFromElsewhere(const QString& folder);

    std::unique_ptr<QTemporaryDir> root_;
};

void RunningCopyTest::init()
{
    // The assignment deletes the previous test's folder with its contents.
    root_ = std::make_unique<QTemporaryDir>();
    QVERIFY(root_->isValid());
    QVERIFY(QDir(root_->path()).mkpath(QStringLiteral("a/b")));
    QVERIFY(QDir(root_->path()).mkpath(QStringLiteral("c")));
    // The link points at a/b, so root/link and root/a/b are two paths to one folder.
    QVERIFY(QFile::link(root_->filePath(QStringLiteral("a/b")),
                        root_->filePath(QStringLiteral("link"))));
}

void RunningCopyTest::nameOfAFolder_data()
{
    QTest::addColumn<QString>("one");
    QTest::addColumn<QString>("other");
    QTest::addColumn<bool>("same");

    QTest::newRow("the same path") << "a/b"
                                   << "a/b" << true;
    QTest::newRow("through a link") << "a/b"
                                    << "link" << true;
    // This path climbs out of c and down again: c/.. is the root, a/./b is a/b. It resolves
    // because init made c.
    QTest::newRow("with dots") << "a/b"
                               << "c/../a/./b" << true;
    QTest::newRow("another folder") << "a/b"
                                    << "c" << false;
    QTest::newRow("the folder above") << "a/b"
                                      << "a" << false;
}

void RunningCopyTest::nameOfAFolder()
{
    QFETCH(QString, one);
    QFETCH(QString, other);
    QFETCH(bool, same);
    const QString first = runningCopyName(root_->filePath(one));
    const QString second = runningCopyName(root_->filePath(other));
    // Comparing the equality with the flag lets one body check both the rows that must agree and
    // those that must differ.
    QCOMPARE(first == second, same);
    // A Unix socket's path has room for 107 bytes.
    QVERIFY2(first.toUtf8().size() < 108, qPrintable(first));
}

bool RunningCopyTest::askFromElsewhere(const QString& folder)
{
    // The launch policy matters: a deferred call would never report ready, and the loop below
    // would not end.
    auto answer = std::async(std::launch::async, bringRunningCopyToFront, folder);
    // The zero wait only polls, so this thread keeps handling events, up to 10 ms a turn, until
    // the answer is in.
    while (answer.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return answer.get();
}

void RunningCopyTest::laterStartBringsTheWindowForward()
{
    const QString folder = root_->filePath(QStringLiteral("a/b"));
    QWidget window;
    // Starting minimized gives the later check its meaning: only the answer to the question
    // restores the window.
    window.showMinimized();
    auto* server = new RunningCopyServer(folder, window);
    QVERIFY(server->isListening());
    // The server was given a/b and the question goes through the link, so both must arrive at one
    // name.
    QVERIFY(askFromElsewhere(root_->filePath(QStringLiteral("link"))));
    QVERIFY(window.isVisible());
    QVERIFY(!window.isMinimized());
    // Another folder has no window to answer.
    QVERIFY(!askFromElsewhere(root_->filePath(QStringLiteral("c"))));
}

void RunningCopyTest::noWindowNoAnswer()
{
    QVERIFY(!bringRunningCopyToFront(root_->filePath(QStringLiteral("a/b"))));
}

void RunningCopyTest::socketLeftBehindIsReplaced()
{
    // What a killed copy leaves: a bound socket with nobody listening.
    const QString folder = root_->filePath(QStringLiteral("c"));
    const QByteArray path = QFile::encodeName(runningCopyName(folder));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Strictly less, so that the zeroed address keeps a zero byte after the copied path.
    QVERIFY(static_cast<std::size_t>(path.size()) < sizeof address.sun_path);
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    const int left = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(left >= 0);
    // Binding creates the socket's file; closing the descriptor does not remove it, so the name
    // stays taken.
    QCOMPARE(::bind(left, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(left);
    QVERIFY(QFileInfo::exists(QString::fromLocal8Bit(path)));
    // The file alone must not count as a running copy.
    QVERIFY(!bringRunningCopyToFront(folder));

    QWidget window;
    window.show();
    auto* server = new RunningCopyServer(folder, window);
    // Listening under a name that is already bound works only once the old file is gone.
    QVERIFY(server->isListening());
    QVERIFY(askFromElsewhere(folder));
}

QTEST_MAIN(RunningCopyTest)
#include "running_copy_test.moc"
