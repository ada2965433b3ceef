// The window «Свои измерения» in-process: the result and the graph follow
// each edit and give what --fit gives; a file that cannot be read opens with
// its error; a save never empties or half-writes a file and asks before it
// overwrites a file changed on disk; closing with unsaved edits asks; the
// exports are the command line's own bytes; the options say what --help
// says; every control is named and the Tab key goes table, options, result, graph.
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QUrl>
#include <QtTest>
#include <csignal>
#include <functional>
#include <memory>
#include <sys/resource.h>

#include "fit/analysis/file_analysis.h"
#include "fit/output/result_text_parts.h"
#include "ui/measurements/chart_view.h"
#include "ui/measurements/measurements_window.h"
#include "ui/measurements/options_panel.h"
#include "ui/measurements/recent_files.h"
#include "ui/measurements/result_panel.h"
#include "ui/measurements/sample_table_model.h"
#include "ui/measurements/sample_table_view.h"
#include "ui/measurements/user_questions.h"

using decayfit::MeasurementsWindow;
using decayfit::SampleTableModel;
using decayfit::UserQuestions;

namespace {

// Counts halving every 10 time units, with a counter's scatter.
const QByteArray labSamples = "6\n0,1000\n10,492\n20,260\n30,118\n40,66\n50,31\n";

// Answers for the user and keeps what the window asked and said.
class ScriptedQuestions : public UserQuestions {
public:
    // With the default, a question the test did not prepare for leaves the window open and the
    // file unwritten.
    UnsavedAnswer unsaved = UnsavedAnswer::cancel;
    bool overwrite = false;
    // An empty path stands for a file dialog the user dismissed: save() then returns false and
    // writes nothing.
    QString fileToWrite;
    // One entry per question, in the order asked. Tests compare the whole list, so a question
    // asked twice fails them as surely as a missing one.
    QStringList asked;
    QStringList failures;

    // The answer is read at the moment of the question, so a test may set it after the window is
    // open, as long as it does so before close().
    UnsavedAnswer askAboutUnsavedEdits(QWidget*, const QString& name) override
    {
        asked << QStringLiteral("unsaved ") + name;
        return unsaved;
    }
    bool askToOverwriteChangedFile(QWidget*, const QString& name) override
    {
        asked << QStringLiteral("overwrite ") + name;
        return overwrite;
    }
    QStringList askFilesToOpen(QWidget*, const QString&) override { return {}; }
    // Logs a fixed text and not the suggested name, so a test can tell that the dialog was asked
    // for but not what it offered.
    QString askFileToWrite(QWidget*, const QString&, const QString&, const QStringList&) override
    {
        asked << QStringLiteral("file to write");
        return fileToWrite;
    }
    // Kept apart from the questions: a test can require that an error was shown in the window
    // alone by checking that this list is empty.
    void tellFailure(QWidget*, const QString& text) override { failures << text; }
};

// A file that cannot be opened gives the same empty bytes as an empty file. Comparing with
// non-empty bytes therefore also proves that the file is there.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The file is closed when this returns, so its bytes are on disk for the window or the program to
// read. A failed check here leaves this helper, not the test that called it, though the test is
// still recorded as failed.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The one line that the result panel shows and copies, made from an analysis run outside the
// window. Comparing the two is how the tests tie the window to the command line.
std::string quoteOf(const decayfit::FileAnalysis& file)
{
    return decayfit::resultTextParts(file).quote;
}

// Goes through setData with the edit role, as a cell editor does, so the change lands on the undo
// stack and marks the window modified. The result and the graph are still the old ones afterwards:
// call waitForRefit() or refitNow() before reading them.
void edit(MeasurementsWindow& window, int row, int column, const QString& text)
{
    SampleTableModel& table = window.table();
    QVERIFY(table.setData(table.index(row, column), text, Qt::EditRole));
}

// The window refits at the next turn of the event loop.
bool waitForRefit(MeasurementsWindow& window)
{
    // The spy is made after the edit, which works because the edit does not refit on the spot. A
    // refit that has already run is not seen, and the wait would then end false after 5 seconds.
    // Several edits made in a row need one wait.
    QSignalSpy refitted(&window, &MeasurementsWindow::refitted);
    return refitted.wait(5000);
}

// Sees the events of the objects it filters, and lets them through.
class EventWatch : public QObject {
public:
    explicit EventWatch(std::function<void(const QEvent&)> seen) : seen_(std::move(seen)) {}
    // Returning false is what passes the event on to the object. True would swallow it and change
    // the behaviour being watched.
    bool eventFilter(QObject*, QEvent* event) override
    {
        seen_(*event);
        return false;
    }

private:
    std::function<void(const QEvent&)> seen_;
};

// A file size limit for the calls that `work` makes: their writes fail.
void withFileSizeLimit(rlim_t bytes, const std::function<void()>& work)
{
    rlimit before{};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &before), 0);
    // Going over the limit raises SIGXFSZ, whose default action ends the process. Ignored, it lets
    // the write return an error instead, which is the failure the tests want the window to meet.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = before;
    // Lowering the soft limit alone keeps the hard one, so a process without privileges can raise
    // it again afterwards.
    limited.rlim_cur = bytes;
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    work();
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);
}

// What `decayfit ARGS` prints in `folder`.
QByteArray programOutput(const QString& folder, const QStringList& arguments)
{
    QProcess program;
    program.setWorkingDirectory(folder);
    program.start(QStringLiteral(DECAYFIT_PROGRAM), arguments);
    // The wait comes first because the exit code means nothing until the program has ended.
    if (!program.waitForFinished(20000) || program.exitCode() != 0)
        return QByteArray("decayfit failed: ") + program.readAllStandardError();
    return program.readAllStandardOutput();
}

}  // namespace

// QtTest runs the private slots in the order declared: initTestCase() once, then init() before
// each test and before each row of a test with data. A slot named with _data supplies the rows of
// the test it is named after.
class MeasurementsWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void theResultAndTheGraphFollowEachEdit();
    void theFitWaitsForACellThatIsNoNumber();
    void theOptionsRefitAndTheirRulesAreTheCommandLines();
    void aFileThatCannotBeReadOpensWithItsError_data();
    void aFileThatCannotBeReadOpensWithItsError();
    void aSaveWritesWhatFitReads();
    void aSaveNeverEmptiesOrHalfWritesAFile();
    void aFileThatHoldsMoreThanTheTableIsNotSavedOver();
    void aFileChangedOnDiskIsNotOverwrittenWithoutAsking();
    void closingWithUnsavedEditsAsks_data();
    void closingWithUnsavedEditsAsks();
    void aWindowWithUnsavedEditsEndsWithoutLookingAtItself();
    void theExportsAreTheCommandLinesBytes_data();
    void theExportsAreTheCommandLinesBytes();
    void anExportIsAllOrNone();
    void theOptionsSayWhatHelpSays();
    void everyControlIsNamedAndTabGoesTableOptionsResultGraph();
    void f1OpensTheGuide();
    void copyPutsTheLineOnTheClipboardAsPlainText();
    void aDroppedFileOpensAndIsRemembered();

private:
    // Gives a full path inside the current test's folder. The same name means another file in the
    // next test, because init() replaces the folder.
    QString path(const QString& name) const { return folder_->filePath(name); }
    std::unique_ptr<MeasurementsWindow> opened(const QString& name, const QByteArray& bytes);

    std::unique_ptr<QTemporaryDir> folder_;
    std::unique_ptr<QTemporaryDir> settingsFolder_;
    // The windows are handed this object itself and ask it later, so a test can change the answers
    // while a window is open. As a member of the test object it outlives them.
    ScriptedQuestions questions_;
};

// Must run before a window is made, since the settings path affects only QSettings objects created
// after it is set.
void MeasurementsWindowTest::initTestCase()
{
    // Sends the standard locations to test folders, away from those of the user who runs the
    // tests.
    QStandardPaths::setTestModeEnabled(true);
    // The recent files go to a settings folder of the tests' own, one that
    // can be written where the home cannot (a package build's HOME is
    // /nonexistent, and settings that cannot be written are not kept).
    settingsFolder_ = std::make_unique<QTemporaryDir>();
    QVERIFY(settingsFolder_->isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsFolder_->path());
}

void MeasurementsWindowTest::init()
{
    // Assigning the new folder destroys the old one, which deletes its files. No test can pass or
    // fail on what an earlier one left behind.
    folder_ = std::make_unique<QTemporaryDir>();
    QVERIFY(folder_->isValid());
    // Resets the answers and both logs in place; the object keeps its address.
    questions_ = ScriptedQuestions();
}

// The returned window has already fitted the file: tests read its result without waiting. It is
// not shown, so a test that needs focus, visibility or key presses calls show() first.
std::unique_ptr<MeasurementsWindow> MeasurementsWindowTest::opened(const QString& name,
                                                                   const QByteArray& bytes)
{
    writeFile(path(name), bytes);
    auto window = std::make_unique<MeasurementsWindow>(questions_);
    window->openFile(path(name));
    return window;
}

void MeasurementsWindowTest::theResultAndTheGraphFollowEachEdit()
{
    const auto window = opened(QStringLiteral("lab.txt"), labSamples);
    // The raw title keeps Qt's [*] placeholder. On screen it becomes the modified mark or nothing,
    // depending on isWindowModified().
    QCOMPARE(window->windowTitle(), QStringLiteral("lab.txt[*] — Свои измерения"));
    QVERIFY(!window->isWindowModified());
    // What --fit gives for the file.
    const decayfit::FileAnalysis file =
        decayfit::analyseFile(path("lab.txt").toStdString(), {}, false);
    QVERIFY(file.fitted());
    QCOMPARE(window->result().line().toStdString(), quoteOf(file));
    QVERIFY(window->result().hasQuote());
    QVERIFY(window->graph().plot());
    // The graph in its own window, too.
    const decayfit::ChartView& large = window->largeGraph();
    QVERIFY(large.isWindow());
    QVERIFY(large.plot());

    // Row 3 counts from zero, so this is the fourth pair: 30,118 becomes 30,150, as in the text
    // analysed below.
    edit(*window, 3, 1, QStringLiteral("150"));
    QVERIFY(waitForRefit(*window));
    const decayfit::FileAnalysis edited = decayfit::analyseSampleText(
        "lab.txt", "6\n0,1000\n10,492\n20,260\n30,150\n40,66\n50,31\n", {});
    QCOMPARE(window->result().line().toStdString(), quoteOf(edited));
    // Without this, two samples that happened to round to the same line would let the comparison
    // before it pass without showing any change.
    QVERIFY(window->result().line() != QString::fromStdString(quoteOf(file)));
    QCOMPARE(window->graph().plot()->intensities[3], 150.0F);
    QCOMPARE(large.plot()->intensities[3], 150.0F);
    QVERIFY(window->isWindowModified());

    // Undoing the one edit brings the stack back to its clean state, which is what clears the
    // modified mark. The samples alone being equal again would not show that.
    window->undoStack().undo();
    QVERIFY(waitForRefit(*window));
    QCOMPARE(window->result().line().toStdString(), quoteOf(file));
    QVERIFY(!window->isWindowModified());
}

void MeasurementsWindowTest::theFitWaitsForACellThatIsNoNumber()
{
    const auto window = opened(QStringLiteral("lab.txt"), labSamples);
    // The last character is the letter O, not a zero. Together with the emptied time cell below,
    // the table now has two bad cells.
    edit(*window, 1, 1, QStringLiteral("49O"));
    edit(*window, 4, 0, QString());
    QVERIFY(waitForRefit(*window));
    QCOMPARE(window->result().line(),
             QStringLiteral("Подгонка ждёт исправления таблицы: строка 2, «Интенсивность» — не "
                            "число (и ещё ячеек: 1)"));
    QVERIFY(!window->result().hasQuote());
    // The old analysis and plot are dropped as well: a result for samples no longer in the table
    // must not stay on show.
    QVERIFY(!window->analysis());
    QVERIFY(!window->graph().plot());
    edit(*window, 1, 1, QStringLiteral("492"));
    edit(*window, 4, 0, QStringLiteral("40"));
    QVERIFY(waitForRefit(*window));
    QVERIFY(window->result().hasQuote());
    // A sample the fit refuses is named in the table's terms (a count of 0
    // is a count, which the Poisson fit takes: a negative one is none).
    edit(*window, 2, 1, QStringLiteral("-5"));
    QVERIFY(waitForRefit(*window));
    // To the table -5 is a number, so the fit does run and its own refusal appears, with its error
    // number, in place of the waiting message.
    QVERIFY2(window->result().line().startsWith(QStringLiteral("Ошибка 5: в файле «lab.txt»")),
             qPrintable(window->result().line()));
    QVERIFY(!window->graph().plot());
}

void MeasurementsWindowTest::theOptionsRefitAndTheirRulesAreTheCommandLines()
{
    const auto window = opened(QStringLiteral("lab.txt"), labSamples);
    auto* background = window->findChild<QComboBox*>(QStringLiteral("background"));
    auto* value = window->findChild<QLineEdit*>(QStringLiteral("background_value"));
    QVERIFY(background && value);
    // Setting the choice and then the value are two changes, followed by a single wait. Entry 1 is
    // the choice under which the value field counts as the background.
    background->setCurrentIndex(1);
    value->setText(QStringLiteral("-2"));
    QVERIFY(waitForRefit(*window));
    // countingOptionsProblem's own words.
    QCOMPARE(window->result().line(),
             QStringLiteral("Подгонка ждёт параметров: значение «--background» «-2» должно быть "
                            "не меньше нуля"));
    // The field takes a decimal comma as the table does: 3,5 must give the same line as 3.5 in the
    // options built below.
    value->setText(QStringLiteral("3,5"));
    QVERIFY(waitForRefit(*window));
    decayfit::AnalysisOptions options;
    options.counting.background = 3.5;
    const decayfit::FileAnalysis file =
        decayfit::analyseFile(path("lab.txt").toStdString(), options, false);
    QCOMPARE(window->result().line().toStdString(), quoteOf(file));
    // Giving a background must switch the analysis to its counting part. The quote alone would not
    // say so.
    QVERIFY(window->analysis()->counting);
}

void MeasurementsWindowTest::aFileThatCannotBeReadOpensWithItsError_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("currentRow");
    QTest::addColumn<int>("currentColumn");
    QTest::newRow("letter_for_a_digit")
        << QByteArray("3\n0,100\n1,1O\n2,50\n")
        << QStringLiteral("Ошибка 13: в файле «bad.txt» элемент 5 («1O») — не число (строка 3)")
        << 3 << 1 << 1;
    // The count 1 is below the minimum of 2, yet the pair after it is still loaded, so there is
    // one row to work on. The empty line and the blank as separator are no error by themselves.
    QTest::newRow("count_too_small") << QByteArray("1\r\n\r\n0 100\r\n")
                                     << QStringLiteral("Ошибка 13: в файле «bad.txt» элемент 1 "
                                                       "(число отсчётов 1) — нужно от 2 до 32767 "
                                                       "отсчётов (строка 1)")
                                     << 1 << 0 << 0;
    // The size 6 is needed because the text holds zero bytes, at which a plain string constructor
    // would stop. The literal is split after \xFE because the digit 2 would otherwise be read as
    // part of the hex escape.
    QTest::newRow("utf16") << QByteArray(
        "\xFF\xFE"
        "2\0\n\0",
        6) << QStringLiteral("Ошибка 13: в файле «bad.txt» — текст в кодировке UTF-16")
                           << 0 << 0 << 0;
}

void MeasurementsWindowTest::aFileThatCannotBeReadOpensWithItsError()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    const auto window = opened(QStringLiteral("bad.txt"), bytes);
    // Only the start is compared, which leaves room for advice after the error.
    QVERIFY2(window->result().line().startsWith(error), qPrintable(window->result().line()));
    QTEST(window->table().sampleCount(), "rows");
    // The cursor is put on the bad cell, so the user can correct it at once. With no samples it is
    // still at 0, 0: the table keeps an empty row for typing.
    QTEST(window->tableView().currentIndex().row(), "currentRow");
    QTEST(window->tableView().currentIndex().column(), "currentColumn");
    QVERIFY(!window->graph().plot());
    // The error belongs in the result line. A message box on top of it would show up here.
    QVERIFY(questions_.failures.isEmpty());
    QCOMPARE(readFile(path("bad.txt")), bytes);
}

void MeasurementsWindowTest::aSaveWritesWhatFitReads()
{
    // A file of another layout, and one not there yet: a save makes it.
    const auto window = opened(QStringLiteral("lab.txt"), "3 0 100\t1 50 , 2,25");
    edit(*window, 2, 1, QStringLiteral("24,5"));
    QVERIFY(window->save());
    // The comma now parts the two columns, so the typed 24,5 must be written as 24.5. Left as
    // typed, the line would read back as three numbers.
    QCOMPARE(readFile(path("lab.txt")), QByteArray("3\n0,100\n1,50\n2,24.5\n"));
    QVERIFY(!window->isWindowModified());
    // Saving under another name moves the window to that file: its title changes with it.
    QVERIFY(window->saveTo(path("new.txt")));
    QCOMPARE(window->windowTitle(), QStringLiteral("new.txt[*] — Свои измерения"));
    // The edit's refit is still due, since no event loop has run. This does it at once, so the
    // line compared below belongs to the saved samples.
    window->refitNow();
    const decayfit::FileAnalysis saved =
        decayfit::analyseFile(path("new.txt").toStdString(), {}, false);
    QCOMPARE(window->result().line().toStdString(), quoteOf(saved));
    QVERIFY(questions_.failures.isEmpty());
}

// Pairs after the count's are not in the table: Save asks for a name instead
// of writing over them, and a name given gets the table.
void MeasurementsWindowTest::aFileThatHoldsMoreThanTheTableIsNotSavedOver()
{
    // The count says 3 and four pairs follow. The table holds the first three, so writing it back
    // would lose 30,125.
    const QByteArray more = "3\n0,1000\n10,500\n20,250\n30,125\n";
    const auto window = opened(QStringLiteral("more.txt"), more);
    QCOMPARE(window->table().sampleCount(), 3);
    edit(*window, 0, 1, QStringLiteral("1001"));
    // The first Save meets a dismissed dialog and must give up; the second is given a name. The
    // original must keep its bytes both times.
    questions_.fileToWrite.clear();
    QVERIFY(!window->save());
    QCOMPARE(questions_.asked, QStringList{"file to write"});
    QCOMPARE(readFile(path("more.txt")), more);
    questions_.fileToWrite = path("table.txt");
    QVERIFY(window->save());
    QCOMPARE(readFile(path("more.txt")), more);
    QCOMPARE(readFile(path("table.txt")), QByteArray("3\n0,1001\n10,500\n20,250\n"));
    // Written whole, that file is the table's: the next Save goes over it.
    questions_.asked.clear();
    edit(*window, 1, 1, QStringLiteral("501"));
    QVERIFY(window->save());
    QVERIFY(questions_.asked.isEmpty());
    QCOMPARE(readFile(path("table.txt")), QByteArray("3\n0,1001\n10,501\n20,250\n"));
}

void MeasurementsWindowTest::aSaveNeverEmptiesOrHalfWritesAFile()
{
    const auto window = opened(QStringLiteral("lab.txt"), labSamples);
    // Nothing the reader would refuse is written.
    edit(*window, 0, 0, QStringLiteral("x"));
    // The refusal comes from checking the table before the file is touched, and the message names
    // the cell by row and column.
    QVERIFY(!window->save());
    QCOMPARE(questions_.failures.size(), 1);
    QVERIFY2(questions_.failures[0].contains(QStringLiteral("в строке 1, «Время» — не число")),
             qPrintable(questions_.failures[0]));
    window->undoStack().undo();
    // A table without samples is refused too. The undo before it takes back the bad cell, so this
    // refusal has a cause of its own.
    window->table().removeSampleRows({0, 1, 2, 3, 4, 5});
    QVERIFY(!window->save());
    QCOMPARE(questions_.failures.size(), 2);
    QCOMPARE(readFile(path("lab.txt")), labSamples);
    window->undoStack().undo();

    // A write that fails half-way leaves the file as it was, and says so.
    edit(*window, 0, 1, QStringLiteral("1001"));
    // Starts as true, so the check below fails if the save was never called.
    bool saved = true;
    // The whole table takes 42 bytes, so a limit of 10 breaks the write inside the second pair. A
    // save that opened the real file for writing would leave it cut short.
    withFileSizeLimit(10, [&] { saved = window->save(); });
    QVERIFY(!saved);
    QCOMPARE(questions_.failures.size(), 3);
    QVERIFY2(questions_.failures[2].startsWith(QStringLiteral("Ошибка 61")),
             qPrintable(questions_.failures[2]));
    QCOMPARE(readFile(path("lab.txt")), labSamples);
    QVERIFY(window->isWindowModified());
    // The failed save must clean up as well: no temporary file may stay beside the samples.
    QCOMPARE(QDir(folder_->path()).entryList(QDir::Files), QStringList{"lab.txt"});
}

void MeasurementsWindowTest::aFileChangedOnDiskIsNotOverwrittenWithoutAsking()
{
    const auto window = opened(QStringLiteral("lab.txt"), labSamples);
    edit(*window, 0, 1, QStringLiteral("1001"));
    // Another program's version, different in length and content from both the opened file and the
    // edited table, so a wrong write cannot go unnoticed.
    const QByteArray theirs = "2\n0,7\n1,3\n";
    writeFile(path("lab.txt"), theirs);
    questions_.overwrite = false;
    QVERIFY(!window->save());
    QCOMPARE(questions_.asked, QStringList{"overwrite lab.txt"});
    QCOMPARE(readFile(path("lab.txt")), theirs);
    // Declining is no save: the edits must still count as unsaved, or closing would drop them
    // without a question.
    QVERIFY(window->isWindowModified());
    questions_.overwrite = true;
    QVERIFY(window->save());
    QCOMPARE(readFile(path("lab.txt")), QByteArray(window->table().sampleFileText().c_str()));
    // Saved now: the next save has nothing to ask.
    edit(*window, 0, 1, QStringLiteral("1002"));
    QVERIFY(window->save());
    // The two entries are the declined and the accepted save. A third would mean that the window
    // still compared the disk with the file as first opened and not with what it wrote itself.
    QCOMPARE(questions_.asked.size(), 2);
}

void MeasurementsWindowTest::closingWithUnsavedEditsAsks_data()
{
    QTest::addColumn<bool>("edited");
    // The answer travels as an int, which QtTest can store without the enum being registered as a
    // type.
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<bool>("written");
    QTest::addColumn<bool>("asks");
    // If the question were asked here, the answer cancel would keep the window open. That it
    // closes shows that it did not ask.
    QTest::newRow("no_edits") << false << int(UserQuestions::UnsavedAnswer::cancel) << true << false
                              << false;
    QTest::newRow("cancel") << true << int(UserQuestions::UnsavedAnswer::cancel) << false << false
                            << true;
    QTest::newRow("discard") << true << int(UserQuestions::UnsavedAnswer::discard) << true << false
                             << true;
    QTest::newRow("save") << true << int(UserQuestions::UnsavedAnswer::save) << true << true
                          << true;
}

void MeasurementsWindowTest::closingWithUnsavedEditsAsks()
{
    QFETCH(bool, edited);
    QFETCH(int, answer);
    const auto window = opened(QStringLiteral("lab.txt"), labSamples);
    window->show();
    if (edited)
        edit(*window, 0, 1, QStringLiteral("1001"));
    questions_.unsaved = static_cast<UserQuestions::UnsavedAnswer>(answer);
    // close() returns false when the window refuses its close event, so the value and the
    // visibility must agree.
    const bool closed = window->close();
    QTEST(closed, "closes");
    QCOMPARE(window->isVisible(), !closed);
    QFETCH(bool, written);
    // Compares for a difference, so one column serves both the answers that leave the file alone
    // and the one that writes it.
    QCOMPARE(readFile(path("lab.txt")) != labSamples, written);
    QFETCH(bool, asks);
    QCOMPARE(questions_.asked, asks ? QStringList{"unsaved lab.txt"} : QStringList{});
}

// Its members end before the window does: the undo stack's end, which
// says the table is clean again, must not reach the window's title then.
void MeasurementsWindowTest::aWindowWithUnsavedEditsEndsWithoutLookingAtItself()
{
    auto window = opened(QStringLiteral("lab.txt"), labSamples);
    edit(*window, 0, 1, QStringLiteral("1001"));
    QVERIFY(window->isWindowModified());
    // A cell being edited when the window goes.
    window->show();
    auto* view = window->findChild<QAbstractItemView*>();
    QVERIFY(view);
    view->edit(window->table().index(1, 1));
    int changesWhileEnding = 0;
    bool ending = false;
    // Qt sends ModifiedChange when the modified flag of a window changes. Counting it catches a
    // clean signal of the undo stack that still reaches the window during its destruction.
    EventWatch watch([&](const QEvent& event) {
        if (ending && event.type() == QEvent::ModifiedChange)
            ++changesWhileEnding;
    });
    window->installEventFilter(&watch);
    // Set just before the end, so changes from the edit itself are not counted. The explicit reset
    // destroys the window while the watch and the counter, declared after it, still exist.
    ending = true;
    window.reset();
    QCOMPARE(changesWhileEnding, 0);
}

// The window is given no format, just the file name, so the ending must choose what the command
// line is told with --format.
void MeasurementsWindowTest::theExportsAreTheCommandLinesBytes_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("fitArguments");
    QTest::newRow("text") << QStringLiteral("out.txt") << QStringList{};
    QTest::newRow("csv") << QStringLiteral("out.csv") << QStringList{"--format", "csv"};
    QTest::newRow("json") << QStringLiteral("out.json") << QStringList{"--format", "json"};
}

void MeasurementsWindowTest::theExportsAreTheCommandLinesBytes()
{
    QFETCH(QString, file);
    QFETCH(QStringList, fitArguments);
    const auto window = opened(QStringLiteral("lab.txt"), labSamples);
    QVERIFY(window->exportResult(path(file)));
    // The program runs in the folder and gets the bare name, while the window opened the full
    // path. A full path in either output would break the match.
    QCOMPARE(readFile(path(file)),
             programOutput(folder_->path(), QStringList{"--fit", "lab.txt"} + fitArguments));
}

void MeasurementsWindowTest::anExportIsAllOrNone()
{
    const auto window = opened(QStringLiteral("lab.txt"), labSamples);
    QVERIFY(window->exportGraph(path("graph.svg")));
    const QByteArray svg = readFile(path("graph.svg"));
    QVERIFY(svg.contains("<svg"));
    QVERIFY(svg.contains("lab.txt"));
    QVERIFY(window->exportGraph(path("graph.png")));
    // These are the eight bytes that open a PNG file. With the check for <svg above, they show
    // that the ending of the name picks the graph's format.
    QVERIFY(readFile(path("graph.png")).startsWith("\x89PNG\r\n\x1a\n"));
    // Failing writes leave the earlier files as they were.
    edit(*window, 0, 1, QStringLiteral("1001"));
    QVERIFY(waitForRefit(*window));
    writeFile(path("result.json"), "{}");
    bool written = true;
    withFileSizeLimit(100, [&] {
        // The second export runs only when the first has failed. `written` therefore ends false
        // only if both were tried and both failed; a success of the first leaves it true and fails
        // the test.
        written =
            window->exportGraph(path("graph.svg")) || window->exportResult(path("result.json"));
    });
    QVERIFY(!written);
    QCOMPARE(readFile(path("graph.svg")), svg);
    QCOMPARE(readFile(path("result.json")), QByteArray("{}"));
    // Never over the window's own samples.
    QVERIFY(!window->exportResult(path("lab.txt")));
    // The same file under another spelling: /./ makes the path text differ, so comparing strings
    // would not be enough to protect the samples.
    QVERIFY(!window->exportGraph(folder_->path() + QStringLiteral("/./lab.txt")));
    QCOMPARE(readFile(path("lab.txt")), labSamples);
    QVERIFY2(questions_.failures.last().contains(QStringLiteral("файл отсчётов этого окна")),
             qPrintable(questions_.failures.last()));
}

void MeasurementsWindowTest::theOptionsSayWhatHelpSays()
{
    // Each option's entry in --help, its lines joined.
    const QString help = QString::fromUtf8(programOutput(folder_->path(), {"--help"}));
    QMap<QString, QString> entries;
    QString current;
    // Matches the first line of an entry: two blanks, an optional short form, the long name, an
    // optional <argument>, then the text. The name and the text are captured.
    static const QRegularExpression entry(
        QStringLiteral("^  (?:-\\w, )?--([a-z-]+)(?: <[^>]*>)? +(.*)$"));
    for (const QString& line : help.split(QLatin1Char('\n'))) {
        // A line indented by four blanks or more continues the entry above it. Any other line ends
        // that entry, so headings and later paragraphs are not joined to it.
        const QRegularExpressionMatch match = entry.match(line);
        if (match.hasMatch())
            entries[current = match.captured(1)] = match.captured(2);
        else if (!current.isEmpty() && line.startsWith(QStringLiteral("    ")))
            entries[current] += QLatin1Char(' ') + line.trimmed();
        else
            current.clear();
    }
    const auto window = opened(QStringLiteral("lab.txt"), labSamples);
    // Pairs each control with the option whose help it must repeat. Two controls share dead-time;
    // the choice named background answers for fit-background, while its value field answers for
    // background itself.
    const struct {
        const char* widget;
        const char* option;
    } options[] = {{"time_unit", "time-unit"},
                   {"background_value", "background"},
                   {"background_error", "background-error"},
                   {"dead_time", "dead-time"},
                   {"dead_time_value", "dead-time"},
                   {"interval", "interval"},
                   {"background", "fit-background"}};
    for (const auto& option : options) {
        auto* widget = window->findChild<QWidget*>(QString::fromLatin1(option.widget));
        QVERIFY2(widget, option.widget);
        const QString helpText = entries.value(QString::fromLatin1(option.option));
        QVERIFY2(!helpText.isEmpty(), option.option);
        // The tooltip's sentence is the entry's, after "С --fit: " and the like.
        const QString meaning = helpText.mid(helpText.indexOf(QStringLiteral(": ")) + 2);
        const QString tooltip = widget->toolTip();
        QVERIFY2(tooltip.contains(meaning.left(1).toUpper() + meaning.mid(1)),
                 qPrintable(tooltip + QStringLiteral(" | ") + meaning));
        QVERIFY2(tooltip.contains(QStringLiteral("--") + QString::fromLatin1(option.option)),
                 qPrintable(tooltip));
    }
    // The model option describes several choices in one entry, so its text is not compared whole:
    // two phrases must occur in both the help and the tooltip.
    const QString model = entries.value(QStringLiteral("model"));
    const QString components = window->findChild<QWidget*>(QStringLiteral("components"))->toolTip();
    for (const QString& part : {QStringLiteral("(одна компонента, по умолчанию)"),
                                QStringLiteral("(две компоненты, два периода полураспада)")}) {
        QVERIFY2(model.contains(part), qPrintable(model));
        QVERIFY2(components.contains(part), qPrintable(components));
    }
}

void MeasurementsWindowTest::everyControlIsNamedAndTabGoesTableOptionsResultGraph()
{
    const auto window = opened(QStringLiteral("lab.txt"), labSamples);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QStringList chain;
    QWidget* widget = window->findChild<QWidget*>(QStringLiteral("samples"));
    QVERIFY(widget);
    // The focus chain is a ring through all the window's widgets, so the walk ends on coming back
    // to its start. The bound of 40 tab stops ends it if it never does.
    for (QWidget* first = widget; chain.size() < 40;) {
        // The ring also holds hidden, disabled and click-only widgets, which the Tab key passes
        // over. Leaving them out gives the order a user meets.
        if (widget->isVisible() && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus)) {
            chain << widget->objectName();
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
            QVERIFY(accessible);
            QVERIFY2(!accessible->text(QAccessible::Name).isEmpty(),
                     qPrintable(widget->objectName()));
            QVERIFY2(!accessible->text(QAccessible::Description).isEmpty(),
                     qPrintable(widget->objectName()));
        }
        widget = widget->nextInFocusChain();
        if (widget == first)
            break;
    }
    const QStringList order = {"samples", "time_unit",  "components",     "background", "dead_time",
                               "quote",   "copy_quote", "details_toggle", "graph"};
    // Only the first nine stops are compared; what follows the graph is free.
    QCOMPARE(chain.mid(0, order.size()), order);
    // These two are looked up by name because they are not among the stops in `order`, yet a
    // screen reader announces them as the groups around the controls.
    for (const char* named : {"result", "options"}) {
        QAccessibleInterface* accessible =
            QAccessible::queryAccessibleInterface(window->findChild<QWidget*>(named));
        QVERIFY(accessible);
        QVERIFY(!accessible->text(QAccessible::Name).isEmpty());
    }
    QCOMPARE(QAccessible::queryAccessibleInterface(window->findChild<QWidget*>("result"))
                 ->text(QAccessible::Name),
             QStringLiteral("Результат для отчёта"));
    QCOMPARE(window->findChild<QWidget*>("samples")->accessibleName(), QStringLiteral("Отсчёты"));
    QCOMPARE(window->findChild<QWidget*>("graph")->accessibleName(), QStringLiteral("График"));
    // The line is read as itself, not under a name of its own.
    QCOMPARE(QAccessible::queryAccessibleInterface(window->findChild<QLabel*>("quote"))
                 ->text(QAccessible::Name),
             window->result().line());
}

void MeasurementsWindowTest::f1OpensTheGuide()
{
    const auto window = opened(QStringLiteral("lab.txt"), labSamples);
    window->show();
    // Key presses reach a shortcut only in an active window, so being visible is not enough here.
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_F1);
    QTextBrowser* guide = nullptr;
    // The guide is a window of its own, so it is sought among the top-level widgets by object
    // name. The cast also requires it to be a text browser.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == QStringLiteral("guide") && top->isVisible())
            guide = qobject_cast<QTextBrowser*>(top);
    QVERIFY(guide);
    // The guide of the package, built into the module, with this window's part.
    QVERIFY(guide->toPlainText().contains(QStringLiteral("Свои измерения в окне")));
    QVERIFY(!guide->accessibleName().isEmpty());
    // Closed so that it does not stay open, and perhaps active, while the later tests wait for
    // their own window.
    guide->close();
}

void MeasurementsWindowTest::copyPutsTheLineOnTheClipboardAsPlainText()
{
    const auto window = opened(QStringLiteral("lab.txt"), labSamples);
    window->show();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    // Emptied first, so that text left from before cannot pass for the copy.
    QGuiApplication::clipboard()->clear();
    auto* copy = window->findChild<QPushButton*>(QStringLiteral("copy_quote"));
    QVERIFY(copy && copy->isEnabled());
    copy->click();
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    // The list of formats must match exactly. An extra HTML form would make some programs paste
    // the line with styling.
    QCOMPARE(copied->formats(), QStringList{"text/plain"});
    QCOMPARE(copied->text(), window->result().line());
    // Ctrl+C copies the line from the result, and the cells from the table.
    QGuiApplication::clipboard()->clear();
    // The focus decides what Ctrl+C copies. The button sits in the result panel, so from here it
    // must give the line.
    copy->setFocus();
    QTest::keyClick(copy, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), window->result().line());
    window->tableView().setFocus();
    window->tableView().goTo(1, 0);
    QTest::keyClick(&window->tableView(), Qt::Key_C, Qt::ControlModifier);
    // The cell at row 1, column 0 is the time 10. Even a single cell is copied as a full line,
    // with its line end.
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("10\n"));
    // While the fit waits there is no line to copy.
    edit(*window, 0, 0, QStringLiteral("?"));
    window->refitNow();
    QVERIFY(!copy->isEnabled());
}

void MeasurementsWindowTest::aDroppedFileOpensAndIsRemembered()
{
    writeFile(path("dropped.txt"), labSamples);
    // Made without opened(), because the window must have no file yet: a pristine window takes the
    // dropped file itself.
    MeasurementsWindow window(questions_);
    QVERIFY(window.isPristine());
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path("dropped.txt"))});
    // The events are built by hand and sent straight to the window. Both point to `data`, which
    // must live until the drop has been handled. In a real drag, Qt delivers a drop only after the
    // enter was accepted, hence the check.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &drop);
    // An empty window takes the file itself.
    QCOMPARE(window.filePath(), path("dropped.txt"));
    QCOMPARE(window.table().sampleCount(), 6);
    QVERIFY(window.result().hasQuote());
    // The newest file comes first. value(0) gives an empty string for an empty list, so a file not
    // remembered fails the comparison and does not crash.
    QCOMPARE(decayfit::recentFiles().value(0), QFileInfo(path("dropped.txt")).absoluteFilePath());
}

// Makes the QApplication that widgets need and runs the slots. The .moc include after it is
// required because a class with Q_OBJECT is defined in this source file.
QTEST_MAIN(MeasurementsWindowTest)
#include "measurements_window_test.moc"
