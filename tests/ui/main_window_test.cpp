// MainWindow driven through its menu commands: what each puts into List1 and
// res.txt, its fatal errors and endings, the credit box, and its layout.
#include <QAccessible>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QListWidget>
#include <QMenuBar>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <cmath>
#include <csignal>
#include <memory>

#include <sys/resource.h>
#include <unistd.h>

#include "ui/main_window.h"
#include "tests/ui/message_box_watcher.h"
#include "tests/ui/recording_end.h"
#include "tests/ui/test_files.h"

using decayfit::MainWindow;
using testfiles::canSeeOpenFiles;
using testfiles::isOpenInThisProcess;
using testfiles::readFile;
using testfiles::writeFile;

namespace {

const QString report = QStringLiteral("res.txt");

const QString baHeading = QStringLiteral("Вычисление коэффициентов для 139 Ba");
// Ends in a Latin P, unlike the Cyrillic Р of the menu caption.
const QString pHeading = QStringLiteral("Вычисление коэффициентов для 32 ") + QChar(0x0050);

// Two samples that halve in 10 time units, and what a run makes of them.
const QByteArray halvingSamples = "2\n0,1000\n10,500\n";
const QStringList halvingLines = {
    QStringLiteral("y=I0*EXP(-0.693*x/t) "),
    QStringLiteral("I0 = 999.9998"),
    QStringLiteral("T  = 9.997878"),
    QStringLiteral("      N            X             Yэ               Yр"),
    QStringLiteral("       01      00000.0        01000        01000   "),
    QStringLiteral("       02      00010.0        00500        00500   "),
    QString(),
};
// res.txt is Windows-1251 (э is 0xFD, р is 0xF0) with CR LF after each line.
const QByteArray fileHeader = "      N             X          Y\xFD            Y\xF0\r\n";
const QByteArray halvingTable = fileHeader
                                + "       01      00000.0        01000        01000   \r\n"
                                  "       02      00010.0        00500        00500   \r\n"
                                  "\r\n";

// Three samples that quarter every 40 time units: a half-life near 20,
// twice that of the halving samples.
const QByteArray quarteringSamples = "3\n0,4000\n40,1000\n80,250\n";
const QStringList quarteringRows = {
    QStringLiteral("       01      00000.0        04000        04000   "),
    QStringLiteral("       02      00040.0        01000        01000   "),
    QStringLiteral("       03      00080.0        00250        00250   "),
};
const QByteArray quarteringTable = fileHeader
                                   + "       01      00000.0        04000        04000   \r\n"
                                     "       02      00040.0        01000        01000   \r\n"
                                     "       03      00080.0        00250        00250   \r\n"
                                     "\r\n";

// Not a sample file: reading it is an error, so a command that reads the
// wrong file cannot pass.
const QByteArray notSamples = "no samples here\n";

QStringList halvingBlock(const QString& heading)
{
    return QStringList{heading} + halvingLines;
}

// n samples, one a time unit, halving every 10: a run of n + 6 lines. Thirty
// make 36, more than List1 shows (about 21 at the toolkit's default font).
QByteArray decaySamples(int n)
{
    QByteArray text = QByteArray::number(n) + '\n';
    for (int t = 0; t < n; ++t)
        text += QByteArray::number(t) + ','
            + QByteArray::number(qRound(1000 * std::pow(0.5, t / 10.0))) + '\n';
    return text;
}

// The fitted law at the third time overflows the single range: the run
// lists its heading, its results and two rows, then fails.
const QByteArray overflowingSamples = "3\n0,2E-38\n1,1000\n2,1E+38\n";

std::unique_ptr<MainWindow> start(RecordingEnd& end)
{
    auto form = std::make_unique<MainWindow>(end);
    end.list = form->findChild<QListWidget*>(QStringLiteral("List1"));
    return form;
}

// The window started and shown on the screen, or nothing when it is not.
std::unique_ptr<MainWindow> startShown(RecordingEnd& end)
{
    auto form = start(end);
    form->show();
    if (!QTest::qWaitForWindowExposed(form.get()))
        return nullptr;
    return form;
}

bool trigger(MainWindow& form, const QString& command)
{
    auto* action = form.findChild<QAction*>(command);
    if (!action)
        return false;
    action->trigger();
    return true;
}

QStringList listLines(const MainWindow& form)
{
    const auto* list = form.findChild<QListWidget*>(QStringLiteral("List1"));
    return list ? lines(*list) : QStringList{QStringLiteral("<no list_>")};
}

// Shown, drawn and active, so that keys reach it.
bool showActive(MainWindow& form)
{
    form.show();
    form.activateWindow();
    return QTest::qWaitForWindowActive(&form);
}

// Keys as a user types them: each to the widget that has the focus then.
void typeKeys(MainWindow& form, const QList<int>& keys)
{
    for (const int key : keys) {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : &form, Qt::Key(key));
    }
}

// A font of this many points (the toolkit's own size for 0) for the whole
// application, as a user's desktop sets it, until the guard goes.
auto applicationFont(int pointSize)
{
    const QFont original = QApplication::font();
    QFont font = original;
    if (pointSize > 0)
        font.setPointSize(pointSize);
    QApplication::setFont(font);
    return qScopeGuard([original] { QApplication::setFont(original); });
}

// The share of the pixels of `area` in which two pictures differ.
double changedShare(const QImage& before, const QImage& after, const QRect& area)
{
    int changed = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            changed += before.pixel(x, y) != after.pixel(x, y);
    return area.isEmpty() ? 0.0 : double(changed) / (area.width() * area.height());
}

// The number after "I0 =" or "T  =" in a result line; its seven digits
// give the stored value to a few parts in ten million.
float resultIn(const QString& line)
{
    return line.mid(4).trimmed().toFloat();
}

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void loadOpensAnEmptyReport();
    void loadEmptiesAnExistingReport();
    void loadFailsWhenTheReportCannotBeCreated();
    void loadRefusesAReportThatIsASampleFile_data();
    void loadRefusesAReportThatIsASampleFile();
    void loadRefusesAWriteProtectedReport();

    void calculationRun_data();
    void calculationRun();
    void clickOnTheMenuBarRunsTheCommand();
    void twoRunsInARow_data();
    void twoRunsInARow();
    void secondRunReplacesTheResults();
    void newRunComesIntoView_data();
    void newRunComesIntoView();
    void keysGoOnFromTheNewRun_data();
    void keysGoOnFromTheNewRun();
    void failedRunComesIntoViewBeforeItsBox_data();
    void failedRunComesIntoViewBeforeItsBox();
    void longLinesScrollSidewaysUncut();

    void missingSampleFile_data();
    void missingSampleFile();
    void faultInsideCalc_data();
    void faultInsideCalc();
    void faultWhileListingRows();
    void reportWriteFailure();

    void creditBox();
    void creditBoxTextOnOneLine_data();
    void creditBoxTextOnOneLine();
    void accessibleNames_data();
    void accessibleNames();

    void exitCommand_data();
    void exitCommand();
    void closingTheWindow();

    void windowGeometry_data();
    void windowGeometry();
    void windowProperties_data();
    void windowProperties();
    void listShowsAScrollBarWhenFull();
    void menuCommands_data();
    void menuCommands();
    void menuBarHoldsOnlyTheFourCommands();
    void allCommandsShowAtAnyFont_data();
    void allCommandsShowAtAnyFont();
    void menuItemHighlighted_data();
    void menuItemHighlighted();
    void keysRunACommand_data();
    void keysRunACommand();

private:
    std::unique_ptr<QTemporaryDir> dir_;
    QString previousDir_;
};

void MainWindowTest::initTestCase()
{
    // The sizes and row counts below are those of DejaVu Sans, which the
    // set-up installs; the machine's default family may be wider or narrower.
    QFont font = QApplication::font();
    font.setFamilies({QStringLiteral("DejaVu Sans")});
    QApplication::setFont(font);
    QVERIFY2(QFontInfo(QApplication::font()).family() == QLatin1String("DejaVu Sans"),
             "DejaVu Sans (fonts-dejavu-core) is not installed");
}

void MainWindowTest::init()
{
    previousDir_ = QDir::currentPath();
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    QVERIFY(QDir::setCurrent(dir_->path()));
}

void MainWindowTest::cleanup()
{
    QDir::setCurrent(previousDir_);
    dir_.reset();
}

void MainWindowTest::loadOpensAnEmptyReport()
{
    RecordingEnd end;
    auto form = start(end);

    QVERIFY(QFile::exists(report));
    QCOMPARE(readFile(report), QByteArray());
    if (canSeeOpenFiles())
        QVERIFY(isOpenInThisProcess(report));
    QVERIFY(!form->isVisible());
    QCOMPARE(listLines(*form), QStringList());
    QCOMPARE(form->results_.initialIntensity, 0.0F);
    QCOMPARE(form->results_.halfLife, 0.0F);
    QVERIFY(end.errorBoxes.isEmpty());
    QVERIFY(end.statuses.isEmpty());
}

void MainWindowTest::loadEmptiesAnExistingReport()
{
    writeFile(report, "a table of an earlier session\r\n");
    RecordingEnd end;
    auto form = start(end);
    QCOMPARE(readFile(report), QByteArray());

    QVERIFY(trigger(*form, QStringLiteral("exit")));
    QCOMPARE(end.statuses, QList<int>{0});
    QCOMPARE(readFile(report), QByteArray());
}

void MainWindowTest::loadFailsWhenTheReportCannotBeCreated()
{
    // A folder in the way fails even for root, unlike a read-only file.
    QVERIFY(QDir().mkdir(report));
    RecordingEnd end;
    auto form = start(end);

    QCOMPARE(end.errorBoxes.size(), 1);
    QVERIFY2(end.errorBoxes[0].text.startsWith(QStringLiteral("Ошибка 75: ")),
             qPrintable(end.errorBoxes[0].text));
    QVERIFY(end.errorBoxes[0].text.contains(QStringLiteral("«res.txt»")));
    QVERIFY(!end.errorBoxes[0].hasParent);
    QCOMPARE(end.statuses, QList<int>{1});
    QVERIFY(!form->isVisible());
    QVERIFY(QFileInfo(report).isDir());
}

void MainWindowTest::loadRefusesAReportThatIsASampleFile_data()
{
    QTest::addColumn<QString>("link");  // symbolic, hard, or dangling: to a file yet to be made
    QTest::addColumn<QString>("sample");
    QTest::newRow("symbolic link to input_ba.txt") << "symbolic" << "input_ba.txt";
    QTest::newRow("hard link of input_p.txt") << "hard" << "input_p.txt";
    QTest::newRow("link to a missing input_ba.txt") << "dangling" << "input_ba.txt";
}

void MainWindowTest::loadRefusesAReportThatIsASampleFile()
{
    // Emptying res.txt would empty the samples: the window refuses, as the
    // command line does, and neither file changes.
    QFETCH(QString, link);
    QFETCH(QString, sample);
    if (link != QLatin1String("dangling"))
        writeFile(sample, halvingSamples);
    const QByteArray sampleBefore = readFile(sample);
    if (link == QLatin1String("hard"))
        QCOMPARE(::link(qPrintable(sample), qPrintable(report)), 0);
    else
        QVERIFY(QFile::link(sample, report));
    RecordingEnd end;
    auto form = start(end);

    QCOMPARE(end.errorBoxes.size(), 1);
    const QString& text = end.errorBoxes[0].text;
    QVERIFY2(text.startsWith(QStringLiteral("Ошибка 75: файл «res.txt» — это тот же файл, что и "
                                            "файл отсчётов «%1»")
                                 .arg(sample)),
             qPrintable(text));
    QCOMPARE(end.statuses, QList<int>{1});
    QCOMPARE(QFileInfo::exists(sample), link != QLatin1String("dangling"));
    if (link != QLatin1String("dangling"))
        QCOMPARE(readFile(sample), sampleBefore);
}

void MainWindowTest::loadRefusesAWriteProtectedReport()
{
    // Refused for root too, whom the system would let write it.
    writeFile(report, "kept\r\n");
    QVERIFY(QFile::setPermissions(report, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    RecordingEnd end;
    auto form = start(end);

    QCOMPARE(end.errorBoxes.size(), 1);
    QVERIFY2(end.errorBoxes[0].text.startsWith(QStringLiteral("Ошибка 70: ")),
             qPrintable(end.errorBoxes[0].text));
    QVERIFY2(end.errorBoxes[0].text.endsWith(QStringLiteral("файл защищён от записи")),
             qPrintable(end.errorBoxes[0].text));
    QCOMPARE(end.statuses, QList<int>{1});
    QCOMPARE(readFile(report), QByteArray("kept\r\n"));
}

void MainWindowTest::calculationRun_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("sampleFile");
    QTest::addColumn<QString>("otherFile");
    QTest::addColumn<QString>("heading");

    QTest::newRow("run_ba") << "run_ba" << "input_ba.txt" << "input_p.txt" << baHeading;
    QTest::newRow("run_p") << "run_p" << "input_p.txt" << "input_ba.txt" << pHeading;
}

void MainWindowTest::calculationRun()
{
    QFETCH(QString, command);
    QFETCH(QString, sampleFile);
    QFETCH(QString, otherFile);
    QFETCH(QString, heading);
    writeFile(sampleFile, halvingSamples);
    writeFile(otherFile, notSamples);

    RecordingEnd end;
    auto form = start(end);
    QVERIFY(trigger(*form, command));

    QVERIFY(end.errorBoxes.isEmpty());
    QVERIFY(end.statuses.isEmpty());
    QCOMPARE(listLines(*form), halvingBlock(heading));
    QCOMPARE(readFile(report), halvingTable);
    QVERIFY(qAbs(form->results_.initialIntensity - 999.9998F) < 1e-3F);
    QVERIFY(qAbs(form->results_.halfLife - 9.997878F) < 1e-5F);
    if (canSeeOpenFiles()) {
        QVERIFY(!isOpenInThisProcess(sampleFile));
        QVERIFY(isOpenInThisProcess(report));
    }
}

void MainWindowTest::clickOnTheMenuBarRunsTheCommand()
{
    writeFile(QStringLiteral("input_ba.txt"), halvingSamples);
    RecordingEnd end;
    auto form = startShown(end);
    QVERIFY(form);

    auto* action = form->findChild<QAction*>(QStringLiteral("run_ba"));
    QVERIFY(action);
    const QRect place = form->menuBar()->actionGeometry(action);
    QVERIFY(!place.isEmpty());
    QTest::mouseClick(form->menuBar(), Qt::LeftButton, {}, place.center());

    QTRY_COMPARE(listLines(*form), halvingBlock(baHeading));
    QCOMPARE(readFile(report), halvingTable);
}

void MainWindowTest::twoRunsInARow_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("sampleFile");
    QTest::addColumn<QString>("heading");

    QTest::newRow("run_ba") << "run_ba" << "input_ba.txt" << baHeading;
    QTest::newRow("run_p") << "run_p" << "input_p.txt" << pHeading;
}

void MainWindowTest::twoRunsInARow()
{
    QFETCH(QString, command);
    QFETCH(QString, sampleFile);
    QFETCH(QString, heading);
    writeFile(sampleFile, halvingSamples);

    RecordingEnd end;
    auto form = start(end);
    QVERIFY(trigger(*form, command));
    QVERIFY(trigger(*form, command));

    QVERIFY(end.errorBoxes.isEmpty());
    QCOMPARE(listLines(*form), halvingBlock(heading) + halvingBlock(heading));
    QCOMPARE(readFile(report), halvingTable + halvingTable);
}

void MainWindowTest::secondRunReplacesTheResults()
{
    writeFile(QStringLiteral("input_ba.txt"), halvingSamples);
    writeFile(QStringLiteral("input_p.txt"), quarteringSamples);

    RecordingEnd end;
    auto form = start(end);
    QVERIFY(trigger(*form, QStringLiteral("run_ba")));
    QVERIFY(trigger(*form, QStringLiteral("run_p")));
    QVERIFY(end.errorBoxes.isEmpty());

    const float I0 = form->results_.initialIntensity;
    const float T = form->results_.halfLife;
    QVERIFY2(qAbs(I0 - 4000.0F) < 0.01F, qPrintable(QString::number(I0)));
    // 0.693 stands for ln 2, so the half-life comes out a little short of 20.
    QVERIFY2(qAbs(T - 19.99576F) < 1e-4F, qPrintable(QString::number(T)));

    const QStringList all = listLines(*form);
    QCOMPARE(all.size(), 8 + 9);
    QCOMPARE(all.mid(0, 8), halvingBlock(baHeading));
    const QStringList second = all.mid(8);
    QCOMPARE(second[0], pHeading);
    QCOMPARE(second[1], halvingLines[0]);
    QVERIFY(second[2].startsWith(QStringLiteral("I0 =")));
    QVERIFY(qAbs(resultIn(second[2]) - I0) <= 1e-6F * I0);
    QVERIFY(second[3].startsWith(QStringLiteral("T  =")));
    QVERIFY(qAbs(resultIn(second[3]) - T) <= 1e-6F * T);
    QCOMPARE(second[4], halvingLines[3]);
    QCOMPARE(second.mid(5, 3), quarteringRows);
    QCOMPARE(second[8], QString());

    QCOMPARE(readFile(report), halvingTable + quarteringTable);
}

void MainWindowTest::newRunComesIntoView_data()
{
    QTest::addColumn<int>("baSamples");
    QTest::addColumn<int>("pSamples");
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<int>("headingRow");         // of the last run
    QTest::addColumn<bool>("fewerLinesFollow");  // than the list shows

    // Thirty samples make 36 lines, more than List1 shows; two make 8.
    QTest::newRow("one run longer than the list") << 30 << 2 << QStringList{"run_ba"} << 0 << false;
    QTest::newRow("second run") << 30 << 30 << QStringList{"run_ba", "run_p"} << 36 << false;
    QTest::newRow("third run") << 30 << 30 << QStringList{"run_ba", "run_p", "run_ba"} << 72
                               << false;
    QTest::newRow("second run shorter than the list shows")
        << 30 << 2 << QStringList{"run_ba", "run_p"} << 36 << true;
}

void MainWindowTest::newRunComesIntoView()
{
    QFETCH(int, baSamples);
    QFETCH(int, pSamples);
    QFETCH(QStringList, commands);
    QFETCH(int, headingRow);
    QFETCH(bool, fewerLinesFollow);
    writeFile(QStringLiteral("input_ba.txt"), decaySamples(baSamples));
    writeFile(QStringLiteral("input_p.txt"), decaySamples(pSamples));

    RecordingEnd end;
    auto form = startShown(end);
    QVERIFY(form);
    for (const QString& command : commands)
        QVERIFY(trigger(*form, command));
    QVERIFY(end.errorBoxes.isEmpty());
    QCoreApplication::processEvents();

    auto* list = form->findChild<QListWidget*>(QStringLiteral("List1"));
    QVERIFY(list);
    QCOMPARE(list->item(headingRow)->text(), commands.last() == "run_ba" ? baHeading : pHeading);
    const QScrollBar* bar = list->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    const QRect view = list->viewport()->rect();
    const QRect heading = list->visualItemRect(list->item(headingRow));
    if (fewerLinesFollow) {
        // The list's end, the heading on screen with all that follows it.
        QCOMPARE(bar->value(), bar->maximum());
        QVERIFY2(heading.top() > 0 && view.contains(heading),
                 qPrintable(QStringLiteral("heading at %1").arg(heading.top())));
        QVERIFY(view.contains(list->visualItemRect(list->item(list->count() - 1))));
    } else {
        // The heading is the top line.
        QCOMPARE(heading.top(), 0);
        QVERIFY(bar->value() < bar->maximum());
    }
    QCOMPARE(list->horizontalScrollBar()->value(), 0);
}

void MainWindowTest::keysGoOnFromTheNewRun_data()
{
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<int>("headingRow");  // of the last run

    QTest::newRow("first run") << QStringList{"run_ba"} << 0;
    QTest::newRow("second run") << QStringList{"run_ba", "run_p"} << 36;
    QTest::newRow("third run") << QStringList{"run_ba", "run_p", "run_ba"} << 72;
}

void MainWindowTest::keysGoOnFromTheNewRun()
{
    QFETCH(QStringList, commands);
    QFETCH(int, headingRow);
    writeFile(QStringLiteral("input_ba.txt"), decaySamples(30));
    writeFile(QStringLiteral("input_p.txt"), decaySamples(30));

    RecordingEnd end;
    auto form = start(end);
    QVERIFY(showActive(*form));
    auto* list = form->findChild<QListWidget*>(QStringLiteral("List1"));
    QVERIFY(list);
    for (const QString& command : commands)
        QVERIFY(trigger(*form, command));
    QVERIFY(end.errorBoxes.isEmpty());
    QCoreApplication::processEvents();

    // The heading is the current line, with the keyboard's focus on it.
    QCOMPARE(list->currentRow(), headingRow);
    QVERIFY(list->hasFocus());
    const int top = list->verticalScrollBar()->value();
    QCOMPARE(list->visualItemRect(list->currentItem()).top(), 0);

    // Down goes on within the run just shown; the view stays where it is.
    typeKeys(*form, {Qt::Key_Down, Qt::Key_Down});
    QCOMPARE(list->currentRow(), headingRow + 2);
    QVERIFY(list->currentItem()->text().startsWith(QStringLiteral("I0 =")));
    QCOMPARE(list->verticalScrollBar()->value(), top);
}

void MainWindowTest::failedRunComesIntoViewBeforeItsBox_data()
{
    QTest::addColumn<QByteArray>("pSamples");  // empty: no input_p.txt
    QTest::addColumn<int>("linesAdded");

    QTest::newRow("fault while listing rows") << overflowingSamples << 7;
    QTest::newRow("fault while reading") << QByteArray("2\n0,1000\n10,abc\n") << 1;
    QTest::newRow("missing sample file") << QByteArray() << 0;
}

void MainWindowTest::failedRunComesIntoViewBeforeItsBox()
{
    QFETCH(QByteArray, pSamples);
    QFETCH(int, linesAdded);
    writeFile(QStringLiteral("input_ba.txt"), decaySamples(30));
    if (!pSamples.isEmpty())
        writeFile(QStringLiteral("input_p.txt"), pSamples);

    RecordingEnd end;
    auto form = startShown(end);
    QVERIFY(form);
    QVERIFY(trigger(*form, QStringLiteral("run_ba")));
    QVERIFY(trigger(*form, QStringLiteral("run_p")));

    QCOMPARE(end.errorBoxes.size(), 1);
    const RecordingEnd::ErrorBox& box = end.errorBoxes[0];
    QCOMPARE(box.listLines.size(), 36 + linesAdded);
    if (linesAdded > 0) {
        QCOMPARE(box.listLines[36], pHeading);
        // Fewer lines than the list shows follow the heading: while the box
        // shows, the list is at its end and the heading on screen.
        QVERIFY(box.listAtEnd);
        QVERIFY2(box.topRow > 0 && box.topRow <= 36, qPrintable(QString::number(box.topRow)));
    } else {
        // Nothing new: the list stays where the first run put it.
        QCOMPARE(box.topRow, 0);
    }
}

void MainWindowTest::longLinesScrollSidewaysUncut()
{
    // At a user's font of 13 points the table rows are wider than List1.
    const auto font = applicationFont(13);
    writeFile(QStringLiteral("input_ba.txt"), halvingSamples);
    RecordingEnd end;
    auto form = startShown(end);
    QVERIFY(form);
    QVERIFY(trigger(*form, QStringLiteral("run_ba")));

    auto* list = form->findChild<QListWidget*>(QStringLiteral("List1"));
    QVERIFY(list);
    QScrollBar* sideways = list->horizontalScrollBar();
    QTRY_VERIFY(sideways->isVisible());
    const QFontMetrics metrics = list->fontMetrics();
    const int viewWidth = list->viewport()->width();
    QVERIFY(metrics.horizontalAdvance(halvingLines[4]) > viewWidth);
    // Where the style draws an item's text inside the item.
    const int textMargin =
        list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;

    // Every line has room for all of its text, margins and all; the view
    // reaches as far as the widest and no further. (The first line and the
    // last, the one Qt measures for all, are narrower than the rows.)
    int widest = 0;
    for (int row = 0; row < list->count(); ++row) {
        const QString text = list->item(row)->text();
        const int width = metrics.horizontalAdvance(text) + 2 * textMargin;
        widest = qMax(widest, width);
        QVERIFY2(list->visualItemRect(list->item(row)).width() >= width, qPrintable(text));
    }
    QVERIFY(widest > metrics.horizontalAdvance(baHeading) + 2 * textMargin);
    const int extent = sideways->maximum() + viewWidth;
    QVERIFY2(extent >= widest && extent <= widest + 1,
             qPrintable(QStringLiteral("extent %1, widest line %2").arg(extent).arg(widest)));

    // Scrolled to the right, every line ends inside the view.
    sideways->setValue(sideways->maximum());
    for (int row = 0; row < list->count(); ++row) {
        const QRect place = list->visualItemRect(list->item(row));
        QVERIFY(place.left() + metrics.horizontalAdvance(list->item(row)->text()) + textMargin
                <= viewWidth);
    }
}

void MainWindowTest::missingSampleFile_data()
{
    QTest::addColumn<QString>("earlierCommand");
    QTest::addColumn<QString>("earlierFile");
    QTest::addColumn<QString>("earlierHeading");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("missingFile");

    QTest::newRow("run_ba") << "run_p" << "input_p.txt" << pHeading << "run_ba"
                            << "input_ba.txt";
    QTest::newRow("run_p") << "run_ba" << "input_ba.txt" << baHeading << "run_p"
                           << "input_p.txt";
}

void MainWindowTest::missingSampleFile()
{
    QFETCH(QString, earlierCommand);
    QFETCH(QString, earlierFile);
    QFETCH(QString, earlierHeading);
    QFETCH(QString, command);
    QFETCH(QString, missingFile);
    writeFile(earlierFile, halvingSamples);

    RecordingEnd end;
    auto form = start(end);
    QVERIFY(trigger(*form, earlierCommand));
    QVERIFY(end.errorBoxes.isEmpty());
    QVERIFY(trigger(*form, command));

    QCOMPARE(end.errorBoxes.size(), 1);
    const RecordingEnd::ErrorBox& box = end.errorBoxes[0];
    QCOMPARE(box.text, QStringLiteral("Ошибка 53: файл «") + missingFile
                           + QStringLiteral("» не найден в папке «") + QDir::currentPath()
                           + QStringLiteral("»"));
    // No heading for the failed run, neither on the box's screen nor after.
    QCOMPARE(box.listLines, halvingBlock(earlierHeading));
    QCOMPARE(listLines(*form), halvingBlock(earlierHeading));
    QCOMPARE(end.statuses, QList<int>{1});
    QCOMPARE(end.reportAtEnd, halvingTable);
    if (canSeeOpenFiles())
        QVERIFY(!end.reportOpenAtEnd);
}

void MainWindowTest::faultInsideCalc_data()
{
    QTest::addColumn<QByteArray>("samples");
    QTest::addColumn<int>("errorNumber");

    QTest::newRow("intensity 0") << QByteArray("2\n0,1000\n10,0\n") << 5;
    QTest::newRow("negative intensity") << QByteArray("2\n0,-1000\n10,500\n") << 5;
    QTest::newRow("fewer samples than counted") << QByteArray("3\n0,1000\n10,500\n") << 62;
    QTest::newRow("one time only") << QByteArray("2\n5,1000\n5,500\n") << 16;
    QTest::newRow("not a number") << QByteArray("2\n0,1000\n10,abc\n") << 13;
}

void MainWindowTest::faultInsideCalc()
{
    QFETCH(QByteArray, samples);
    QFETCH(int, errorNumber);
    writeFile(QStringLiteral("input_ba.txt"), samples);

    RecordingEnd end;
    auto form = start(end);
    QVERIFY(trigger(*form, QStringLiteral("run_ba")));

    QCOMPARE(end.errorBoxes.size(), 1);
    const RecordingEnd::ErrorBox& box = end.errorBoxes[0];
    const QString prefix = QStringLiteral("Ошибка %1: ").arg(errorNumber);
    QVERIFY2(box.text.startsWith(prefix), qPrintable(box.text));
    QVERIFY(box.text.size() > prefix.size());
    QCOMPARE(box.listLines, QStringList{baHeading});
    QCOMPARE(listLines(*form), QStringList{baHeading});
    QCOMPARE(end.statuses, QList<int>{1});
    QCOMPARE(end.reportAtEnd, QByteArray());
    if (canSeeOpenFiles())
        QVERIFY(!end.reportOpenAtEnd);
}

void MainWindowTest::faultWhileListingRows()
{
    // The fit is fine, but the fitted law at the third time overflows the
    // single range: the first two rows are listed and written by then.
    writeFile(QStringLiteral("input_ba.txt"), "3\n0,2E-38\n1,1000\n2,1E+38\n");
    RecordingEnd end;
    auto form = startShown(end);
    QVERIFY(form);
    QVERIFY(trigger(*form, QStringLiteral("run_ba")));

    QCOMPARE(end.errorBoxes.size(), 1);
    const RecordingEnd::ErrorBox& box = end.errorBoxes[0];
    QVERIFY2(box.text.startsWith(QStringLiteral("Ошибка 6: ")), qPrintable(box.text));
    QVERIFY(box.hasParent);
    // What was listed before the fault is on screen while the box shows.
    QCOMPARE(box.listLines.size(), 7);
    QCOMPARE(box.listLines[0], baHeading);
    QCOMPARE(box.listLines[4], halvingLines[3]);
    QVERIFY(box.listLines[5].startsWith(QStringLiteral("       01      00000.0 ")));
    QVERIFY(box.listLines[6].startsWith(QStringLiteral("       02      00001.0        01000 ")));
    QCOMPARE(listLines(*form), box.listLines);

    QCOMPARE(end.statuses, QList<int>{1});
    const QByteArray expected = fileHeader + box.listLines[5].toLatin1() + "\r\n"
                                + box.listLines[6].toLatin1() + "\r\n";
    QCOMPARE(end.reportAtEnd, expected);
}

void MainWindowTest::reportWriteFailure()
{
    // The disk fills at the end of the run (a file size limit stands in for
    // it), and the user frees space before pressing OK: the table still
    // reaches the file whole and in order when the program ends.
    writeFile(QStringLiteral("input_ba.txt"), halvingSamples);
    RecordingEnd end;
    auto form = start(end);
    rlimit before{};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = before;
    limited.rlim_cur = 60;
    QByteArray reportWhileBoxShows;
    end.whileBoxShows = [&] {
        reportWhileBoxShows = readFile(report);
        ::setrlimit(RLIMIT_FSIZE, &before);
    };
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const bool triggered = trigger(*form, QStringLiteral("run_ba"));
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);
    QVERIFY(triggered);

    QCOMPARE(end.errorBoxes.size(), 1);
    const RecordingEnd::ErrorBox& box = end.errorBoxes[0];
    QVERIFY2(box.text.startsWith(QStringLiteral("Ошибка 61: запись в файл «res.txt» не удалась: ")),
             qPrintable(box.text));
    QCOMPARE(box.listLines, halvingBlock(baHeading));
    // While the box shows, the file ends at the last line that went whole.
    QCOMPARE(reportWhileBoxShows, halvingTable.left(halvingTable.left(60).lastIndexOf("\r\n") + 2));
    QCOMPARE(end.statuses, QList<int>{1});
    QCOMPARE(end.reportAtEnd, halvingTable);
}

void MainWindowTest::creditBox()
{
    writeFile(QStringLiteral("input_p.txt"), halvingSamples);
    RecordingEnd end;
    auto form = startShown(end);
    QVERIFY(form);
    QVERIFY(trigger(*form, QStringLiteral("run_p")));
    const QStringList listBefore = listLines(*form);
    const QRect geometryBefore = form->geometry();

    MessageBoxWatcher watcher;
    QVERIFY(trigger(*form, QStringLiteral("about")));

    QVERIFY(watcher.seen);
    QCOMPARE(watcher.text, QStringLiteral("Курсовая работа Ворсуниной Ульвены гр. 116"));
    QCOMPARE(watcher.title, QStringLiteral("Период полураспада"));
    QCOMPARE(watcher.icon, QMessageBox::NoIcon);
    QCOMPARE(watcher.buttonCount, 1);
    QCOMPARE(watcher.standardButtons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(watcher.modal);
    QCOMPARE(watcher.parent.data(), form.get());

    QVERIFY(QApplication::activeModalWidget() == nullptr);
    QVERIFY(form->isVisible());
    QCOMPARE(form->windowTitle(), QStringLiteral("Метод наименьших квадратов"));
    QCOMPARE(form->geometry(), geometryBefore);
    QCOMPARE(listLines(*form), listBefore);
    QCOMPARE(readFile(report), halvingTable);
    QVERIFY(qAbs(form->results_.halfLife - 9.997878F) < 1e-5F);
    QVERIFY(end.errorBoxes.isEmpty());
    QVERIFY(end.statuses.isEmpty());
}

void MainWindowTest::creditBoxTextOnOneLine_data()
{
    QTest::addColumn<int>("pointSize");  // 0: the toolkit's own
    QTest::newRow("toolkit's font") << 0;
    // Wider than half the screen (where the box wraps its text by itself).
    QTest::newRow("14 points") << 14;
    QTest::newRow("20 points") << 20;
}

void MainWindowTest::creditBoxTextOnOneLine()
{
    QFETCH(int, pointSize);
    const auto font = applicationFont(pointSize);
    RecordingEnd end;
    auto form = startShown(end);
    QVERIFY(form);
    MessageBoxWatcher watcher;
    QVERIFY(trigger(*form, QStringLiteral("about")));
    QVERIFY(watcher.seen);
    QCOMPARE(watcher.text, QStringLiteral("Курсовая работа Ворсуниной Ульвены гр. 116"));
    // Every screen the tests run on has room for it at the toolkit's font.
    if (pointSize == 0)
        QVERIFY(watcher.roomForOneLine);
    QVERIFY2(watcher.textOnOneLine || !watcher.roomForOneLine,
             "the credit box wraps a text that the screen has room for on one line");
}

void MainWindowTest::accessibleNames_data()
{
    QTest::addColumn<QString>("part");  // the object's name, or "menu bar"
    QTest::addColumn<QString>("name");
    QTest::addColumn<QAccessible::Role>("role");

    QTest::newRow("list") << "List1" << QStringLiteral("Результаты расчётов") << QAccessible::List;
    QTest::newRow("menu bar") << "menu bar" << QStringLiteral("Команды") << QAccessible::MenuBar;
}

void MainWindowTest::accessibleNames()
{
    QFETCH(QString, part);
    QFETCH(QString, name);
    QFETCH(QAccessible::Role, role);
    RecordingEnd end;
    auto form = startShown(end);
    QVERIFY(form);
    QWidget* widget = part == QLatin1String("menu bar")
                        ? static_cast<QWidget*>(form->menuBar())
                        : form->findChild<QWidget*>(part);
    QVERIFY(widget);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), role);
    QCOMPARE(accessible->text(QAccessible::Name), name);
    QVERIFY(accessible->text(QAccessible::Description).size() > name.size());
    if (role == QAccessible::MenuBar) {
        // The items keep their captions as their names.
        QStringList items;
        for (int i = 0; i < accessible->childCount(); ++i)
            items << accessible->child(i)->text(QAccessible::Name);
        QCOMPARE(items, (QStringList{QStringLiteral("Расчет (Ba)"), QStringLiteral("Расчет (Р)"),
                                     QStringLiteral("О работе"), QStringLiteral("Выход")}));
    }
}

void MainWindowTest::exitCommand_data()
{
    QTest::addColumn<QStringList>("runs");
    QTest::addColumn<QByteArray>("table");

    QTest::newRow("nothing run") << QStringList() << QByteArray();
    QTest::newRow("after run_ba") << QStringList{"run_ba"} << halvingTable;
    QTest::newRow("after run_ba and run_p") << QStringList{"run_ba", "run_p"}
                                           << halvingTable + quarteringTable;
}

void MainWindowTest::exitCommand()
{
    QFETCH(QStringList, runs);
    QFETCH(QByteArray, table);
    writeFile(QStringLiteral("input_ba.txt"), halvingSamples);
    writeFile(QStringLiteral("input_p.txt"), quarteringSamples);

    RecordingEnd end;
    auto form = start(end);
    for (const QString& run : runs)
        QVERIFY(trigger(*form, run));
    QVERIFY(trigger(*form, QStringLiteral("exit")));

    QVERIFY(end.errorBoxes.isEmpty());
    QCOMPARE(end.statuses, QList<int>{0});
    QCOMPARE(end.reportAtEnd, table);
    if (canSeeOpenFiles())
        QVERIFY(!end.reportOpenAtEnd);
}

void MainWindowTest::closingTheWindow()
{
    writeFile(QStringLiteral("input_ba.txt"), halvingSamples);
    writeFile(QStringLiteral("input_p.txt"), quarteringSamples);
    RecordingEnd end;
    auto form = startShown(end);
    QVERIFY(form);
    QVERIFY(trigger(*form, QStringLiteral("run_ba")));
    QVERIFY(trigger(*form, QStringLiteral("run_p")));

    // Closing the only window ends the event loop, as it ends the program;
    // the guard makes a loop that keeps running fail instead of hang.
    QObject scope;
    bool closed = false;
    QTimer::singleShot(0, &scope, [&] { closed = form->close(); });
    QTimer::singleShot(5000, &scope, [] { QCoreApplication::exit(-100); });
    QCOMPARE(QCoreApplication::exec(), 0);
    QVERIFY(closed);
    QVERIFY(!form->isVisible());
    QCOMPARE(readFile(report), halvingTable + quarteringTable);

    form.reset();
    QCOMPARE(readFile(report), halvingTable + quarteringTable);
    if (canSeeOpenFiles())
        QVERIFY(!isOpenInThisProcess(report));
    // No handler runs on closing.
    QVERIFY(end.errorBoxes.isEmpty());
    QVERIFY(end.statuses.isEmpty());
}

namespace {

// What the window looks like on each screen that ctest gives this test
// (tests/ui/screens/): sizes and places in the screen's device-independent
// pixels, the frame of the offscreen platform (2 px) counted.
struct ScreenCase {
    const char* screen;  // DECAYFIT_TEST_SCREEN of the ctest entry
    qreal dpi;
    qreal devicePixelRatio;
    QSize available;
    QSize client;
    QRect list;
    QPoint clientTopLeft;
};

const ScreenCase screenCases[] = {
    // The design at 96 dpi, 15 twips a pixel (the platform's own screen).
    {"dpi96", 96, 1, {800, 800}, {375, 410}, {8, 8, 353, 394}, {211, 72}},
    // 10 twips a pixel; the 562.5 and 316.5 of the design round up.
    {"dpi144", 144, 1, {1280, 1024}, {563, 615}, {12, 12, 530, 591}, {317, 108}},
    // QT_SCALE_FACTOR=2 on 1600 × 1600 pixels: the 96 dpi design, each
    // pixel drawn as four.
    {"scale2", 96, 2, {800, 800}, {375, 410}, {8, 8, 353, 394}, {211, 72}},
    // 560 × 450: the designed place would put the frame's right and bottom
    // edges off the screen; the window moves in just far enough.
    {"small", 96, 1, {560, 450}, {375, 410}, {8, 8, 353, 394}, {183, 38}},
    // 300 pixels wide, narrower than the window: it takes the screen's
    // width, List1 keeps its margins.
    {"narrow", 96, 1, {300, 800}, {296, 410}, {8, 8, 274, 394}, {2, 72}},
};

}  // namespace

void MainWindowTest::windowGeometry_data()
{
    QTest::addColumn<qreal>("dpi");
    QTest::addColumn<qreal>("devicePixelRatio");
    QTest::addColumn<QSize>("available");
    QTest::addColumn<QSize>("clientSize");
    QTest::addColumn<QRect>("listGeometry");
    QTest::addColumn<QPoint>("clientTopLeft");

    const QString screen = qEnvironmentVariable("DECAYFIT_TEST_SCREEN", QStringLiteral("dpi96"));
    bool known = false;
    for (const ScreenCase& c : screenCases) {
        if (screen == QLatin1String(c.screen)) {
            QTest::newRow(c.screen) << c.dpi << c.devicePixelRatio << c.available << c.client
                                    << c.list << c.clientTopLeft;
            known = true;
        }
    }
    // A screen without a row fails instead of passing with nothing checked.
    if (!known)
        QTest::newRow(qPrintable(screen))
            << 0.0 << 0.0 << QSize() << QSize() << QRect() << QPoint();
}

void MainWindowTest::windowGeometry()
{
    QFETCH(qreal, dpi);
    QFETCH(qreal, devicePixelRatio);
    QFETCH(QSize, available);
    QFETCH(QSize, clientSize);
    QFETCH(QRect, listGeometry);
    QFETCH(QPoint, clientTopLeft);

    QVERIFY2(dpi > 0, "no row for this DECAYFIT_TEST_SCREEN");
    RecordingEnd end;
    auto form = startShown(end);
    QVERIFY(form);

    // The screen is the one the row is for.
    const QScreen* screen = form->screen();
    QCOMPARE(screen->logicalDotsPerInchX(), dpi);
    QCOMPARE(screen->logicalDotsPerInchY(), dpi);
    QCOMPARE(form->devicePixelRatioF(), devicePixelRatio);
    QCOMPARE(screen->availableGeometry(), QRect(QPoint(0, 0), available));

    QWidget* client = form->centralWidget();
    QVERIFY(client);
    QCOMPARE(client->size(), clientSize);
    const int menuHeight = form->menuBar()->height();
    QVERIFY(menuHeight > 0);
    QCOMPARE(form->menuBar()->geometry(), QRect(0, 0, clientSize.width(), menuHeight));
    QCOMPARE(client->geometry(), QRect(QPoint(0, menuHeight), clientSize));
    QCOMPARE(form->size(), clientSize + QSize(0, menuHeight));
    QCOMPARE(form->minimumSize(), form->size());
    QCOMPARE(form->maximumSize(), form->size());
    QCOMPARE(client->mapToGlobal(QPoint(0, 0)), clientTopLeft);
    // All of the window, frame and all, is on the screen.
    QVERIFY2(form->frameGeometry() != form->geometry(), "the platform shows no frame");
    QVERIFY(screen->availableGeometry().contains(form->frameGeometry()));

    auto* list = form->findChild<QListWidget*>(QStringLiteral("List1"));
    QVERIFY(list);
    QCOMPARE(list->parentWidget(), client);
    QCOMPARE(list->geometry(), listGeometry);
    // List1 is the window's only control.
    QCOMPARE(client->findChildren<QWidget*>(Qt::FindDirectChildrenOnly),
             QList<QWidget*>{list});

    QCOMPARE(form->windowTitle(), QStringLiteral("Метод наименьших квадратов"));
}

void MainWindowTest::windowProperties_data()
{
    QTest::addColumn<QString>("object");  // the window's part, by its name
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("expected");

    const auto row = [](const char* name, const char* object, const char* property,
                        const QVariant& expected) {
        QTest::newRow(name) << QString::fromLatin1(object) << QByteArray(property) << expected;
    };
    row("window's name", "Form1", "objectName", QStringLiteral("Form1"));
    row("list's name", "List1", "objectName", QStringLiteral("List1"));
    row("single selection", "List1", "selectionMode",
        QVariant::fromValue(QAbstractItemView::SingleSelection));
    row("unsorted", "List1", "sortingEnabled", false);
    row("one column", "List1", "viewMode", QVariant::fromValue(QListView::ListMode));
    row("top to bottom", "List1", "flow", QVariant::fromValue(QListView::TopToBottom));
    row("no wrapping", "List1", "isWrapping", false);
    row("vertical scroll bar as needed", "List1", "verticalScrollBarPolicy",
        QVariant::fromValue(Qt::ScrollBarAsNeeded));
    row("horizontal scroll bar as needed", "List1", "horizontalScrollBarPolicy",
        QVariant::fromValue(Qt::ScrollBarAsNeeded));
    row("lines never elided", "List1", "textElideMode", QVariant::fromValue(Qt::ElideNone));
    row("uniform item sizes", "List1", "uniformItemSizes", true);
}

void MainWindowTest::windowProperties()
{
    QFETCH(QString, object);
    QFETCH(QByteArray, property);
    QFETCH(QVariant, expected);
    RecordingEnd end;
    auto form = start(end);
    QObject* part = object == QLatin1String("Form1")
                      ? static_cast<QObject*>(form.get())
                      : static_cast<QObject*>(form->findChild<QListWidget*>(object));
    QVERIFY(part);
    QCOMPARE(part->property(property.constData()), expected);
}

void MainWindowTest::listShowsAScrollBarWhenFull()
{
    writeFile(QStringLiteral("input_ba.txt"), halvingSamples);
    RecordingEnd end;
    auto form = startShown(end);
    QVERIFY(form);
    auto* list = form->findChild<QListWidget*>(QStringLiteral("List1"));
    QVERIFY(list);
    // The toolkit's default font, for the window and the list alike.
    QVERIFY(!form->testAttribute(Qt::WA_SetFont));
    QVERIFY(!list->testAttribute(Qt::WA_SetFont));

    // Eight runs do not fit into 394 pixels: the scroll bar shows.
    QVERIFY(!list->verticalScrollBar()->isVisible());
    for (int run = 0; run < 8; ++run)
        QVERIFY(trigger(*form, QStringLiteral("run_ba")));
    QTRY_VERIFY(list->verticalScrollBar()->isVisible());
    QCOMPARE(list->count(), 8 * 8);
}

void MainWindowTest::menuCommands_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");

    QTest::newRow("run_ba") << 0 << "run_ba" << QStringLiteral("Расчет (Ba)");
    // The letter in parentheses is the Cyrillic Р, U+0420.
    QTest::newRow("run_p") << 1 << "run_p"
                           << QStringLiteral("Расчет (") + QChar(0x0420) + QStringLiteral(")");
    QTest::newRow("about") << 2 << "about" << QStringLiteral("О работе");
    QTest::newRow("exit") << 3 << "exit" << QStringLiteral("Выход");
}

void MainWindowTest::menuCommands()
{
    QFETCH(int, position);
    QFETCH(QString, name);
    QFETCH(QString, caption);

    RecordingEnd end;
    auto form = start(end);
    const QList<QAction*> actions = form->menuBar()->actions();
    QVERIFY(position < actions.size());
    QAction* action = actions[position];

    QCOMPARE(action->objectName(), name);
    QCOMPARE(action->text(), caption);
    QVERIFY(!action->text().contains(QLatin1Char('&')));
    QVERIFY(action->shortcut().isEmpty());
    QVERIFY(action->shortcuts().isEmpty());
    QCOMPARE(action->menu(), nullptr);
    QVERIFY(!action->isSeparator());
    QVERIFY(!action->isCheckable());
    QVERIFY(action->isEnabled());
    QVERIFY(action->isVisible());
}

void MainWindowTest::menuBarHoldsOnlyTheFourCommands()
{
    RecordingEnd end;
    auto form = startShown(end);
    QVERIFY(form);

    QMenuBar* bar = form->menuBar();
    QCOMPARE(bar->actions().size(), 4);
    // Inside the window on every platform: a global menu bar would move it.
    QVERIFY(!bar->isNativeMenuBar());
    QVERIFY(bar->isVisible());
    // All four sit in one row, left to right in their order.
    int left = -1;
    for (QAction* action : bar->actions()) {
        const QRect place = bar->actionGeometry(action);
        QVERIFY(!place.isEmpty());
        QVERIFY(place.left() > left);
        QCOMPARE(place.top(), bar->actionGeometry(bar->actions().first()).top());
        left = place.left();
    }
}

void MainWindowTest::allCommandsShowAtAnyFont_data()
{
    QTest::addColumn<int>("pointSize");  // 0: the toolkit's own
    QTest::addColumn<bool>("changedWhileShown");
    QTest::addColumn<bool>("widens");

    // Up to 12 points the captions fit the designed width (DejaVu Sans).
    QTest::newRow("default font") << 0 << false << false;
    QTest::newRow("12 pt") << 12 << false << false;
    QTest::newRow("13 pt") << 13 << false << true;
    QTest::newRow("16 pt") << 16 << false << true;
    QTest::newRow("16 pt, set while shown") << 16 << true << true;
}

void MainWindowTest::allCommandsShowAtAnyFont()
{
    QFETCH(int, pointSize);
    QFETCH(bool, changedWhileShown);
    QFETCH(bool, widens);

    const auto font = applicationFont(changedWhileShown ? 0 : pointSize);
    RecordingEnd end;
    auto form = startShown(end);
    QVERIFY(form);
    const QPoint placeBefore = form->geometry().topLeft();
    if (changedWhileShown) {
        QFont larger = QApplication::font();
        larger.setPointSize(pointSize);
        QApplication::setFont(larger);
    }

    QMenuBar* bar = form->menuBar();
    if (widens)
        QTRY_VERIFY(form->width() > 375);
    else
        QCOMPARE(form->width(), 375);
    QTRY_COMPARE(bar->width(), form->width());

    // All four commands on the bar, none behind its extension button, and
    // the window no wider than they need.
    for (QAction* action : bar->actions())
        QVERIFY2(bar->rect().contains(bar->actionGeometry(action)), qPrintable(action->text()));
    for (const QToolButton* button : bar->findChildren<QToolButton*>())
        QVERIFY(!button->isVisible());
    if (widens)
        QCOMPARE(form->width(), bar->actionGeometry(bar->actions().last()).right() + 1);

    // The client area keeps its designed height, List1 its place and size.
    QWidget* client = form->centralWidget();
    QCOMPARE(client->geometry(), QRect(0, bar->height(), form->width(), 410));
    QCOMPARE(form->height(), bar->height() + 410);
    QCOMPARE(form->findChild<QListWidget*>(QStringLiteral("List1"))->geometry(),
             QRect(8, 8, 353, 394));
    // The client area starts at its designed place; a shown window stays.
    if (changedWhileShown)
        QCOMPARE(form->geometry().topLeft(), placeBefore);
    else
        QCOMPARE(client->mapToGlobal(QPoint(0, 0)), QPoint(211, 72));
}

void MainWindowTest::menuItemHighlighted_data()
{
    QTest::addColumn<QString>("pointedAt");  // the command under the pointer, if any
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QString>("highlighted");

    QTest::newRow("pointer on Расчет (Р)") << "run_p" << QList<int>{} << "run_p";
    QTest::newRow("pointer on Выход") << "exit" << QList<int>{} << "exit";
    QTest::newRow("F10") << QString() << QList<int>{Qt::Key_F10} << "run_ba";
    QTest::newRow("Alt") << QString() << QList<int>{Qt::Key_Alt} << "run_ba";
    QTest::newRow("F10, Right") << QString() << QList<int>{Qt::Key_F10, Qt::Key_Right} << "run_p";
    QTest::newRow("Alt, Right, Right, Right")
        << QString() << QList<int>{Qt::Key_Alt, Qt::Key_Right, Qt::Key_Right, Qt::Key_Right}
        << "exit";
    QTest::newRow("F10, Right, Left")
        << QString() << QList<int>{Qt::Key_F10, Qt::Key_Right, Qt::Key_Left} << "run_ba";
}

void MainWindowTest::menuItemHighlighted()
{
    QFETCH(QString, pointedAt);
    QFETCH(QList<int>, keys);
    QFETCH(QString, highlighted);

    RecordingEnd end;
    auto form = start(end);
    QVERIFY(showActive(*form));
    QMenuBar* bar = form->menuBar();
    const QImage before = bar->grab().toImage();

    if (!pointedAt.isEmpty()) {
        const QPoint at = bar->actionGeometry(form->findChild<QAction*>(pointedAt)).center();
        QMouseEvent move(QEvent::MouseMove, at, bar->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(bar, &move);
    }
    typeKeys(*form, keys);
    if (!keys.isEmpty())
        QCOMPARE(QApplication::focusWidget(), bar);
    QCOMPARE(bar->activeAction(), form->findChild<QAction*>(highlighted));

    // The command's item looks different, most of its pixels; the others
    // look as before.
    const QImage after = bar->grab().toImage();
    for (QAction* action : bar->actions()) {
        const double changed = changedShare(before, after, bar->actionGeometry(action));
        if (action->objectName() == highlighted)
            QVERIFY2(changed > 0.5, qPrintable(QStringLiteral("%1 of it changed").arg(changed)));
        else
            QVERIFY2(changed == 0, qPrintable(action->objectName()));
    }
}

void MainWindowTest::keysRunACommand_data()
{
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("F10, Return") << QList<int>{Qt::Key_F10, Qt::Key_Return}
                                 << halvingBlock(baHeading);
    QTest::newRow("F10, Right, Return")
        << QList<int>{Qt::Key_F10, Qt::Key_Right, Qt::Key_Return} << halvingBlock(pHeading);
    QTest::newRow("Alt, Right, Return")
        << QList<int>{Qt::Key_Alt, Qt::Key_Right, Qt::Key_Return} << halvingBlock(pHeading);
    QTest::newRow("F10, F10") << QList<int>{Qt::Key_F10, Qt::Key_F10} << QStringList();
    QTest::newRow("Alt, F10") << QList<int>{Qt::Key_Alt, Qt::Key_F10} << QStringList();
    QTest::newRow("F10, Escape") << QList<int>{Qt::Key_F10, Qt::Key_Escape} << QStringList();
}

void MainWindowTest::keysRunACommand()
{
    QFETCH(QList<int>, keys);
    QFETCH(QStringList, lines);
    writeFile(QStringLiteral("input_ba.txt"), halvingSamples);
    writeFile(QStringLiteral("input_p.txt"), halvingSamples);

    RecordingEnd end;
    auto form = start(end);
    QVERIFY(showActive(*form));
    auto* list = form->findChild<QListWidget*>(QStringLiteral("List1"));
    QCOMPARE(QApplication::focusWidget(), list);
    typeKeys(*form, keys);

    QVERIFY(end.errorBoxes.isEmpty());
    QCOMPARE(listLines(*form), lines);
    // Out of the bar again, the focus back in the list, nothing highlighted.
    QCOMPARE(QApplication::focusWidget(), list);
    QCOMPARE(form->menuBar()->activeAction(), nullptr);
}

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
