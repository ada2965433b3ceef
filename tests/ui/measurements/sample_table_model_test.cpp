// The table of samples: typed cells (trimmed, a decimal comma read as a
// point, no number marked with the reader's reason), pasted blocks (tabs,
// decimal commas, a heading line, columns left out), rows inserted and
// removed, and every edit undone and redone to the same samples.
#include <QApplication>
#include <QClipboard>
#include <QSignalSpy>
#include <QUndoStack>
#include <QtTest>

#include "ui/measurements/cell_text.h"
#include "ui/measurements/sample_table_model.h"
#include "ui/measurements/sample_table_view.h"

using decayfit::PastedCells;
using decayfit::SampleTableModel;

namespace {

using Rows = QList<SampleTableModel::Row>;

// Builds rows as loaded text, time first, without trimming or reading numbers, so tests can also
// put bad cells into a model.
Rows rowsOf(std::initializer_list<std::pair<const char*, const char*>> pairs)
{
    Rows rows;
    for (const auto& [time, intensity] : pairs)
        rows.push_back({QString::fromUtf8(time), QString::fromUtf8(intensity)});
    return rows;
}

// Gives the data of a role as text. An absent value and an empty one both come out as an empty
// string, so tests of the background colour ask for isValid() instead.
QString cell(const SampleTableModel& model, int row, int column, int role = Qt::DisplayRole)
{
    return model.data(model.index(row, column), role).toString();
}

}  // namespace

// Each test makes its own undo stack before its model, since the model takes the stack by
// reference and must not outlive it.
class SampleTableModelTest : public QObject {
    Q_OBJECT

private slots:
    void typedCellsAreTrimmedAndReadWithADecimalPoint();
    void aCellThatIsNoNumberIsMarkedWithTheReadersReason();
    void typingIntoTheEmptyRowAddsASample();
    void pasteReadsTabsAndDecimalCommas_data();
    void pasteReadsTabsAndDecimalCommas();
    void pasteOverwritesAndAppendsAsOneEdit();
    void insertAndRemoveRows();
    void everyEditIsUndoneAndRedone();
    void theViewCopiesAndPastesThroughTheClipboard();
    void theSamplesAreASampleFilesText();
};

void SampleTableModelTest::typedCellsAreTrimmedAndReadWithADecimalPoint()
{
    QUndoStack undo;
    SampleTableModel model(undo);
    model.load(rowsOf({{"0", "1000"}, {"10", "500"}}));
    QSignalSpy commas(&model, &SampleTableModel::decimalCommaRead);
    // The blanks go and the comma becomes a point: "  512,5 " is kept as 512.5. The signal tells
    // the user that the typed text was changed.
    QVERIFY(model.setData(model.index(1, 1), QStringLiteral("  512,5 "), Qt::EditRole));
    QCOMPARE(cell(model, 1, 1), QStringLiteral("512.5"));
    QCOMPARE(commas.count(), 1);
    // A comma beside a point, or two commas, are no decimal comma.
    QVERIFY(model.setData(model.index(1, 0), QStringLiteral("1,000.5"), Qt::EditRole));
    QCOMPARE(cell(model, 1, 0), QStringLiteral("1,000.5"));
    QCOMPARE(commas.count(), 1);
    QCOMPARE(model.problemCount(), 1);
}

void SampleTableModelTest::aCellThatIsNoNumberIsMarkedWithTheReadersReason()
{
    QUndoStack undo;
    SampleTableModel model(undo);
    // The second intensity ends in the letter O and the third is empty, which makes two problems,
    // each with its own reason.
    model.load(rowsOf({{"0", "1000"}, {"10", "1O"}, {"20", ""}}));
    QCOMPARE(model.problemCount(), 2);
    // Empty when the table has no problem. Otherwise it is the first in row order, here row 1,
    // column 1.
    const auto first = model.firstProblem();
    QVERIFY(first);
    QCOMPARE(first->row, 1);
    QCOMPARE(first->column, 1);
    QCOMPARE(first->reason, QStringLiteral("не число"));
    // Where a screen reader and the pointer find it.
    QCOMPARE(cell(model, 1, 1, Qt::AccessibleDescriptionRole), QStringLiteral("не число"));
    QCOMPARE(cell(model, 1, 1, Qt::ToolTipRole), QStringLiteral("не число"));
    QVERIFY(model.data(model.index(1, 1), Qt::BackgroundRole).isValid());
    // The neighbour in the same row stays unmarked: the colour belongs to the cell, not to the
    // row.
    QVERIFY(!model.data(model.index(1, 0), Qt::BackgroundRole).isValid());
    QCOMPARE(cell(model, 2, 1, Qt::ToolTipRole), QStringLiteral("пустая ячейка"));
    model.setData(model.index(1, 1), QStringLiteral("710"), Qt::EditRole);
    model.setData(model.index(2, 1), QStringLiteral("500"), Qt::EditRole);
    QCOMPARE(model.problemCount(), 0);
    QVERIFY(!model.firstProblem());
}

void SampleTableModelTest::typingIntoTheEmptyRowAddsASample()
{
    QUndoStack undo;
    SampleTableModel model(undo);
    // A model without samples still shows one row. It stands after the samples, takes typing, and
    // is not counted by sampleCount().
    QCOMPARE(model.rowCount(), 1);
    // Nothing typed adds nothing.
    model.setData(model.index(0, 0), QStringLiteral("  "), Qt::EditRole);
    QCOMPARE(model.sampleCount(), 0);
    // An edit that changes nothing must not reach the undo stack, or Undo would seem to do nothing
    // and the window would count as modified.
    QCOMPARE(undo.count(), 0);
    // One typed cell makes a whole sample with an empty intensity, which is at once a problem. A
    // new empty row follows it, so rowCount() goes to 2, and its heading is the star.
    model.setData(model.index(0, 0), QStringLiteral("5"), Qt::EditRole);
    QCOMPARE(model.sampleCount(), 1);
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.firstProblem()->reason, QStringLiteral("пустая ячейка"));
    QCOMPARE(model.headerData(1, Qt::Vertical, Qt::DisplayRole).toString(), QStringLiteral("*"));
}

void SampleTableModelTest::pasteReadsTabsAndDecimalCommas_data()
{
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QList<QStringList>>("rows");
    QTest::addColumn<int>("decimalCommas");
    QTest::addColumn<bool>("headingSkipped");
    // Two cells carry a decimal comma, 1000,5 and 0,5, hence the count 2. Line ends of both kinds
    // are accepted, and the last one adds no row.
    QTest::newRow("spreadsheet_with_commas")
        << QStringLiteral("0\t1000,5\r\n0,5\t900\r\n")
        << QList<QStringList>{{"0", "1000.5"}, {"0.5", "900"}} << 2 << false;
    // The heading has a comma of its own, which must not be counted as a decimal one: the expected
    // number is 0.
    QTest::newRow("heading_line") << QStringLiteral("Время, с\tИнтенсивность\n0\t100\n1\t90\n")
                                  << QList<QStringList>{{"0", "100"}, {"1", "90"}} << 0 << true;
    // Without tabs, runs of blanks part the columns. Leading blanks make no empty first cell and
    // the empty lines at the end make no rows.
    QTest::newRow("text_columns_of_blanks")
        << QStringLiteral("  0   100\n1 90\n\n\n") << QList<QStringList>{{"0", "100"}, {"1", "90"}}
        << 0 << false;
    QTest::newRow("one_column") << QStringLiteral("7\n8") << QList<QStringList>{{"7"}, {"8"}} << 0
                                << false;
    // Between two tabs an empty cell stays in its place. Dropping it would move the 5 into the
    // column before.
    QTest::newRow("empty_cell_kept_in_place")
        << QStringLiteral("0\t\t5\n") << QList<QStringList>{{"0", "", "5"}} << 0 << false;
}

void SampleTableModelTest::pasteReadsTabsAndDecimalCommas()
{
    QFETCH(QString, clipboard);
    QFETCH(QList<QStringList>, rows);
    const PastedCells pasted = decayfit::pastedCellsOf(clipboard);
    QCOMPARE(pasted.rows, rows);
    QTEST(pasted.decimalCommas, "decimalCommas");
    QTEST(pasted.headingSkipped, "headingSkipped");
}

void SampleTableModelTest::pasteOverwritesAndAppendsAsOneEdit()
{
    QUndoStack undo;
    SampleTableModel model(undo);
    model.load(rowsOf({{"0", "1000"}, {"10", "500"}, {"20", "250"}}));
    // A two-column block starts in the first column, wherever it is pasted.
    const int leftOut = model.paste(
        1, 1, decayfit::pastedCellsOf(QStringLiteral("11\t501\tx\n21\t251\ty\n31\t126\tz\n")));
    QCOMPARE(leftOut, 1);
    QCOMPARE(model.rows(), rowsOf({{"0", "1000"}, {"11", "501"}, {"21", "251"}, {"31", "126"}}));
    // Overwriting and appending share one undo step, so a single Undo takes the whole paste back.
    QCOMPARE(undo.count(), 1);
    // One column goes into the current one.
    model.paste(0, 1, decayfit::pastedCellsOf(QStringLiteral("999\n")));
    QCOMPARE(model.rows().front(), rowsOf({{"0", "999"}}).front());
    undo.undo();
    undo.undo();
    QCOMPARE(model.rows(), rowsOf({{"0", "1000"}, {"10", "500"}, {"20", "250"}}));
}

void SampleTableModelTest::insertAndRemoveRows()
{
    QUndoStack undo;
    SampleTableModel model(undo);
    model.load(rowsOf({{"0", "1000"}, {"10", "500"}, {"20", "250"}, {"30", "125"}}));
    // Two empty rows go in before row 1, so 10,500 moves to row 3. Each brings two empty cells,
    // which makes the four problems counted below.
    model.insertEmptyRows(1, 2);
    QCOMPARE(model.sampleCount(), 6);
    QCOMPARE(model.rows()[1], SampleTableModel::Row{});
    QCOMPARE(model.rows()[3], rowsOf({{"10", "500"}}).front());
    QCOMPARE(model.problemCount(), 4);
    // Rows apart from each other, given in any order, go in one edit.
    model.removeSampleRows({5, 1, 2, 1});
    QCOMPARE(model.rows(), rowsOf({{"0", "1000"}, {"10", "500"}, {"20", "250"}}));
    QCOMPARE(model.problemCount(), 0);
    model.removeSampleRows({model.sampleCount()});  // the empty row is no sample
    // The insertion and the removal are the two edits. The call on the empty row must push none.
    QCOMPARE(undo.count(), 2);
}

void SampleTableModelTest::everyEditIsUndoneAndRedone()
{
    QUndoStack undo;
    SampleTableModel model(undo);
    const Rows start = rowsOf({{"0", "1000"}, {"10", "500"}, {"20", "250"}});
    model.load(start);
    QVERIFY(undo.isClean());
    // states[k] holds the rows after k edits, with the loaded rows as states[0]. Five edits of
    // different kinds make six states.
    QList<Rows> states{start};
    model.setData(model.index(0, 1), QStringLiteral("1001"), Qt::EditRole);
    states << model.rows();
    // Row 3 is the empty row after the three samples, so this paste appends.
    model.paste(3, 0, decayfit::pastedCellsOf(QStringLiteral("30\t125\n")));
    states << model.rows();
    model.insertEmptyRows(0, 1);
    states << model.rows();
    // Clears the time of 10,500 and the intensity of 20,250, which stand one row lower since the
    // insertion. The rows themselves stay.
    model.clearCells({model.index(2, 0), model.index(3, 1)});
    states << model.rows();
    // Takes out the inserted empty row and the pasted 30,125, the first and the last row, in one
    // edit.
    model.removeSampleRows({0, 4});
    states << model.rows();
    QSignalSpy changed(&model, &SampleTableModel::samplesChanged);
    // Starts at the state before the last edit and goes back to the loaded one, comparing after
    // each undo so that a wrong step is found where it happens.
    for (int k = states.size() - 2; k >= 0; --k) {
        undo.undo();
        QCOMPARE(model.rows(), states[k]);
    }
    QVERIFY(undo.isClean());
    for (int k = 1; k < states.size(); ++k) {
        undo.redo();
        QCOMPARE(model.rows(), states[k]);
    }
    // One signal for each undo and each redo: with six states, 2 * 5 = 10. A missing one would
    // leave the window showing an old fit.
    QCOMPARE(changed.count(), 2 * (states.size() - 1));
    // What an undo brought back is checked again: the cleared cells, then
    // the inserted empty row, then none.
    QCOMPARE(model.problemCount(), 2);
    // The removed empty row is back, and its two cells join the two cleared ones. The next undo
    // fills the cleared cells again, the one after takes the inserted row away: 4, 2, 0.
    undo.undo();
    QCOMPARE(model.problemCount(), 4);
    undo.undo();
    QCOMPARE(model.problemCount(), 2);
    undo.undo();
    QCOMPARE(model.problemCount(), 0);
}

void SampleTableModelTest::theViewCopiesAndPastesThroughTheClipboard()
{
    QUndoStack undo;
    SampleTableModel model(undo);
    model.load(rowsOf({{"0", "1000"}, {"10", "500"}}));
    decayfit::SampleTableView view(model);
    QSignalSpy notices(&view, &decayfit::SampleTableView::notice);
    view.selectAll();
    view.copySelection();
    // Columns are parted by tabs and rows by line ends, the form spreadsheets use. Selecting
    // everything takes in the empty row as well, and it must not be copied.
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("0\t1000\n10\t500\n"));
    QGuiApplication::clipboard()->setText(QStringLiteral("20\t250,5\n30\t125\n"));
    // With two samples, row 2 is the empty row, so the block is appended and overwrites nothing.
    view.goTo(2, 0);
    view.pasteClipboard();
    QCOMPARE(model.rows(), rowsOf({{"0", "1000"}, {"10", "500"}, {"20", "250.5"}, {"30", "125"}}));
    // The spy was there before the copy, so this also shows that copying gave no notice. The paste
    // gives one, which tells of the single decimal comma, in 250,5.
    QCOMPARE(notices.count(), 1);
    const QString said = notices.front().front().toString();
    QVERIFY2(said.contains(QStringLiteral("запятая прочитана как точка в 1")), qPrintable(said));
}

void SampleTableModelTest::theSamplesAreASampleFilesText()
{
    QUndoStack undo;
    SampleTableModel model(undo);
    model.load(rowsOf({{"0", "1000"}, {"1.5e1", "+500"}}));
    // The count comes first, then the pairs. The numbers keep the spelling they were typed in:
    // 1.5e1 does not become 15 and +500 keeps its sign, so saving does not alter values the user
    // left alone.
    QCOMPARE(model.sampleFileText(), std::string("2\n0,1000\n1.5e1,+500\n"));
}

QTEST_MAIN(SampleTableModelTest)
#include "sample_table_model_test.moc"
