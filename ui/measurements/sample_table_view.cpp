/*
 * Turns keys and clipboard text into calls on the sample model, and moves the current cell as
 * edits happen. Commands act on the selection, or on the current cell when nothing is selected,
 * and leave it to the model to ignore the empty last row. The model answers through rowsEdited,
 * which brings the view to the changed place for undo and redo too, while remarks for the user
 * leave through the notice signal.
 */
#include "ui/measurements/sample_table_view.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <algorithm>
#include <map>

#include "ui/measurements/cell_text.h"
#include "ui/measurements/sample_table_model.h"

namespace decayfit {

SampleTableView::SampleTableView(SampleTableModel& model, QWidget* parent)
    : QTableView(parent), model_(model)
{
    setModel(&model);
    setObjectName(QStringLiteral("samples"));
    setAccessibleName(QStringLiteral("Отсчёты"));
    setAccessibleDescription(QStringLiteral(
        "Время и интенсивность каждого отсчёта; каждая правка сразу пересчитывает подгонку, "
        "последняя строка — для нового отсчёта. Ячейки, которые не числа, отмечены, и "
        "подгонка ждёт их исправления"));
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                    | QAbstractItemView::AnyKeyPressed);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Tab leaves the table for the next widget instead of stepping through the cells.
    setTabKeyNavigation(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // Rows of one line of text each: sized once, not measured at each edit
    // (ResizeToContents measures every row of the table).
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    setWordWrap(false);
    // Inserting at the empty row pushes Qt's current index down with it; this returns it to the
    // row just edited. With no current cell the column is -1, hence the lower bound of 0.
    connect(&model, &SampleTableModel::rowsEdited, this,
            [this](int first, int) { goTo(first, std::max(currentIndex().column(), 0)); });
    connect(&model, &SampleTableModel::decimalCommaRead, this,
            [this] { emit notice(QStringLiteral("Десятичная запятая прочитана как точка.")); });
}

void SampleTableView::goTo(int row, int column)
{
    // The empty row keeps rowCount at 1 or more, so the clamp's upper bound is never below 0.
    const QModelIndex cell = model()->index(std::clamp(row, 0, model()->rowCount() - 1), column);
    // Returning early also keeps a selection of several cells, which ClearAndSelect would reduce
    // to one.
    if (cell == currentIndex())
        return;
    selectionModel()->setCurrentIndex(cell, QItemSelectionModel::ClearAndSelect);
    scrollTo(cell);
}

void SampleTableView::copySelection() const
{
    QModelIndexList cells = selectionModel()->selectedIndexes();
    if (cells.isEmpty() && currentIndex().isValid())
        cells << currentIndex();
    // selectedIndexes promises no order, so the nested maps sort by row, then column. Gaps are not
    // filled: selecting column 0 of one row and column 1 of the next gives two lines of one text
    // each.
    std::map<int, std::map<int, QString>> byRow;
    for (const QModelIndex& cell : cells)
        if (cell.row() < model_.sampleCount())
            byRow[cell.row()][cell.column()] = cell.data(Qt::DisplayRole).toString();
    // With only the empty row selected, the clipboard keeps what it had.
    if (byRow.empty())
        return;
    QStringList lines;
    for (const auto& [row, columns] : byRow) {
        QStringList line;
        for (const auto& [column, text] : columns)
            line << text;
        lines << line.join(QLatin1Char('\t'));
    }
    QGuiApplication::clipboard()->setText(lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

void SampleTableView::pasteClipboard()
{
    const PastedCells cells = pastedCellsOf(QGuiApplication::clipboard()->text());
    if (cells.rows.isEmpty()) {
        emit notice(QStringLiteral("В буфере обмена нет текста для таблицы."));
        return;
    }
    const QModelIndex at = currentIndex().isValid() ? currentIndex() : model()->index(0, 0);
    // The model may move the starting column, so the number left out comes from it and is not
    // worked out here.
    const int leftOut = model_.paste(at.row(), at.column(), cells);
    QStringList said;
    said << QStringLiteral("Вставлено строк: %1.").arg(cells.rows.size());
    if (cells.headingSkipped)
        said << QStringLiteral("Первая строка — названия столбцов, она не вставлена.");
    if (cells.decimalCommas > 0)
        said << QStringLiteral("Десятичная запятая прочитана как точка в %1 числах.")
                    .arg(cells.decimalCommas);
    if (leftOut > 0)
        said << QStringLiteral("Столбцы после второго (%1) не вставлены.").arg(leftOut);
    emit notice(said.join(QLatin1Char(' ')));
}

void SampleTableView::clearSelectedCells()
{
    QModelIndexList cells = selectionModel()->selectedIndexes();
    if (cells.isEmpty() && currentIndex().isValid())
        cells << currentIndex();
    model_.clearCells(cells);
}

QList<int> SampleTableView::selectedRowsOrCurrent() const
{
    QList<int> rows;
    // A row with both cells selected appears twice in the selection but must count once, as
    // insertRowsAtCurrent uses the size of this list.
    for (const QModelIndex& cell : selectionModel()->selectedIndexes())
        if (!rows.contains(cell.row()))
            rows << cell.row();
    if (rows.isEmpty() && currentIndex().isValid())
        rows << currentIndex().row();
    return rows;
}

void SampleTableView::insertRowsAtCurrent()
{
    const QList<int> rows = selectedRowsOrCurrent();
    // Adds as many rows as are selected, above the topmost: with rows 3 and 4 selected, two rows
    // go in before row 3. With no current cell, one goes after the last sample.
    const int before =
        rows.isEmpty() ? model_.sampleCount() : *std::min_element(rows.begin(), rows.end());
    model_.insertEmptyRows(before, std::max(1, static_cast<int>(rows.size())));
}

void SampleTableView::removeSelectedRows()
{
    model_.removeSampleRows(selectedRowsOrCurrent());
}

void SampleTableView::keyPressEvent(QKeyEvent* event)
{
    // While a cell is being edited these keys are not taken for the table, so Delete cannot clear
    // the whole selection in mid-edit.
    if (state() != QAbstractItemView::EditingState) {
        if (event->matches(QKeySequence::Copy)) {
            copySelection();
            return;
        }
        if (event->matches(QKeySequence::Paste)) {
            pasteClipboard();
            return;
        }
        if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
            clearSelectedCells();
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

void SampleTableView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    QTableView::closeEditor(editor, hint);
    // Return takes a column of values as they are typed: on to the next row.
    if (hint == QAbstractItemDelegate::SubmitModelCache && currentIndex().isValid())
        goTo(currentIndex().row() + 1, currentIndex().column());
}

}  // namespace decayfit
