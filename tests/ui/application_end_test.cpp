// The program's real ending: its error box and the end of the event loop.
#include <QCoreApplication>
#include <QLabel>
#include <QTimer>
#include <QtTest>

#include "ui/application_end.h"
#include "tests/ui/message_box_watcher.h"

using decayfit::ApplicationEnd;

class ApplicationEndTest : public QObject {
    Q_OBJECT

private slots:
    void errorBox_data();
    void errorBox();
    void endStopsTheEventLoop_data();
    void endStopsTheEventLoop();
};

void ApplicationEndTest::errorBox_data()
{
    QTest::addColumn<bool>("withWindow");
    QTest::newRow("at Load, no window yet") << false;
    QTest::newRow("over the window") << true;
}

void ApplicationEndTest::errorBox()
{
    QFETCH(bool, withWindow);
    QLabel window(QStringLiteral("window"));
    if (withWindow) {
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    const QString text = QStringLiteral("Ошибка 53: файл «input_p.txt» не найден в рабочей папке");

    ApplicationEnd programEnd;
    MessageBoxWatcher watcher;
    programEnd.showFatalError(withWindow ? &window : nullptr, text);

    QVERIFY(watcher.seen);
    QCOMPARE(watcher.text, text);
    QCOMPARE(watcher.title, QStringLiteral("Период полураспада"));
    QCOMPARE(watcher.icon, QMessageBox::Critical);
    QCOMPARE(watcher.buttonCount, 1);
    QCOMPARE(watcher.standardButtons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(watcher.modal);
    QCOMPARE(watcher.parent.data(), withWindow ? &window : nullptr);
    // Showing the box alone ends nothing.
    QVERIFY(!programEnd.exitStatus());
}

void ApplicationEndTest::endStopsTheEventLoop_data()
{
    QTest::addColumn<int>("status");
    QTest::newRow("exit") << 0;
    QTest::newRow("fatal error") << 1;
}

void ApplicationEndTest::endStopsTheEventLoop()
{
    QFETCH(int, status);
    ApplicationEnd programEnd;
    QVERIFY(!programEnd.exitStatus());

    // The timers go with this scope, so none fires into a later loop.
    QObject scope;
    bool laterEventHandled = false;
    // The later event is queued once end() has run, so that no stall of a
    // busy machine can make it due before the end.
    QTimer::singleShot(0, &scope, [&] {
        programEnd.end(status);
        QTimer::singleShot(0, &scope, [&] { laterEventHandled = true; });
    });
    // A guard in case end() leaves the loop running: the test fails, not hangs.
    QTimer::singleShot(5000, &scope, [] { QCoreApplication::exit(-100); });

    QCOMPARE(QCoreApplication::exec(), status);
    QVERIFY(!laterEventHandled);
    QCOMPARE(programEnd.exitStatus(), std::optional<int>(status));
}

QTEST_MAIN(ApplicationEndTest)
#include "application_end_test.moc"
