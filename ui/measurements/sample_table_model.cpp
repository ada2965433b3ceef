/*
 * Holds the samples as rows of text with a parallel list of the problems found in them, and offers
 * both to a Qt view with one extra empty row at the end. Typing, pasting, clearing, inserting and
 * removing each work out a stretch of rows and its replacement, and hand them to pushReplace; the
 * undo stack then runs applyReplace, which also serves undo and redo. Only load bypasses the
 * stack. The two lists must stay equal in length, since a row index is used for both.
 */
#include "ui/measurements/sample_table_model.h"

#include <QApplication>
#include <QBrush>
#include <QColor>
#include <QIcon>
#include <QStyle>
#include <QUndoCommand>
#include <QUndoStack>
#include <algorithm>
#include <vector>

#include "fit/run/sample_text.h"

namespace decayfit {

// One edit: `before`, the rows from `first` as they were, become `after`;
// its undo puts them back.
class ReplaceRowsCommand : public QUndoCommand {
public:
    ReplaceRowsCommand(SampleTableModel& model, int first, QList<SampleTableModel::Row> before,
                       QList<SampleTableModel::Row> after, const QString& what)
        : QUndoCommand(what), model_(model), first_(first), before_(std::move(before)),
          after_(std::move(after))
    {}
    // The count passed is that of the rows now in the model: before_ when going forward, after_
    // when going back. Either list may be empty, which makes the command a pure insertion or a
    // pure removal.
    void redo() override { model_.applyReplace(first_, static_cast<int>(before_.size()), after_); }
    void undo() override { model_.applyReplace(first_, static_cast<int>(after_.size()), before_); }

private:
    // Held by reference, so the model must outlive every use of the commands on the stack.
    SampleTableModel& model_;
    int first_;
    QList<SampleTableModel::Row> before_;
    QList<SampleTableModel::Row> after_;
};

namespace {

const QColor problemBackground(255, 214, 214);

}  // namespace

SampleTableModel::SampleTableModel(QUndoStack& undo, QObject* parent)
    : QAbstractTableModel(parent), undo_(undo)
{}

QString SampleTableModel::columnName(int column)
{
    return column == timeColumn ? QStringLiteral("Время") : QStringLiteral("Интенсивность");
}

int SampleTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : sampleCount() + 1;
}

int SampleTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : columnTotal;
}

QVariant SampleTableModel::data(const QModelIndex& index, int role) const
{
    // The empty row has no entry in rows_ or problems_, so it must be answered here, before either
    // list is indexed.
    if (!index.isValid() || index.row() >= sampleCount())
        return role == Qt::AccessibleDescriptionRole
            ? QVariant(QStringLiteral("пустая строка для нового отсчёта"))
            : QVariant();
    const QString& problem = problems_[index.row()].cells[index.column()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return rows_[index.row()].cells[index.column()];
    case Qt::ToolTipRole:
    case Qt::AccessibleDescriptionRole:
        return problem.isEmpty() ? QVariant() : QVariant(problem);
    case Qt::BackgroundRole:
        return problem.isEmpty() ? QVariant() : QVariant(QBrush(problemBackground));
    // The problem background is light, so the text is set to black rather than left to the
    // palette, whose text may be light too.
    case Qt::ForegroundRole:
        return problem.isEmpty() ? QVariant() : QVariant(QBrush(Qt::black));
    case Qt::DecorationRole:
        return problem.isEmpty()
            ? QVariant()
            : QVariant(QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning));
    case Qt::TextAlignmentRole:
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant SampleTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (orientation == Qt::Horizontal)
        return columnName(section);
    // The row numbers are the samples' numbers that messages give.
    return section < sampleCount() ? QString::number(section + 1) : QStringLiteral("*");
}

Qt::ItemFlags SampleTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // The empty last row is editable as well: typing there is how a new sample is added.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

bool SampleTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    // Compared after cellTextOf has worked on the text, so typing "1,5" over "1.5" changes nothing
    // and leaves no command to undo. True is still returned, because the edit was accepted.
    const CellText cell = cellTextOf(value.toString());
    const int row = index.row();
    Row changed = row < sampleCount() ? rows_[row] : Row{};
    if (changed.cells[index.column()] == cell.text)
        return true;
    // Nothing typed into the empty row below the samples adds no row.
    if (row >= sampleCount() && cell.text.isEmpty())
        return true;
    changed.cells[index.column()] = cell.text;
    // A count of 0 makes the replacement an insertion. With 3 samples, text typed in row 3
    // replaces no rows at 3 and so adds a fourth sample; in row 2 it replaces that one row.
    pushReplace(row, row < sampleCount() ? 1 : 0, {changed}, QStringLiteral("правка ячейки"));
    if (cell.decimalComma)
        emit decimalCommaRead();
    return true;
}

// Builds the new rows from copies of those the block covers, so cells it does not reach keep their
// text, as do those beyond the end of a short line.
int SampleTableModel::paste(int row, int column, const PastedCells& cells)
{
    int width = 0;
    for (const QStringList& line : cells.rows)
        width = std::max(width, static_cast<int>(line.size()));
    if (cells.rows.isEmpty() || width == 0)
        return 0;
    if (width >= columnTotal)
        column = timeColumn;
    const int first = std::min(row, sampleCount());
    // Only rows that exist are replaced; the rest of the block is appended. With 5 samples, 4
    // lines pasted at row 3 replace 2 rows and add 2.
    const int count = std::min(static_cast<int>(cells.rows.size()), sampleCount() - first);
    QList<Row> after = rows_.mid(first, count);
    for (int k = 0; k < cells.rows.size(); ++k) {
        if (k >= after.size())
            after << Row{};
        const QStringList& line = cells.rows[k];
        for (int c = column; c < columnTotal && c - column < line.size(); ++c)
            after[k].cells[c] = line[c - column];
    }
    pushReplace(first, count, after, QStringLiteral("вставка из буфера"));
    // Three columns pasted from column 0 fill two and give 1; a single column pasted at column 1
    // gives 0.
    return std::max(0, width - (columnTotal - column));
}

void SampleTableModel::clearCells(const QModelIndexList& cells)
{
    // These start values leave last below first when no cell lies in a sample row, which the test
    // after the loop relies on.
    int first = sampleCount();
    int last = -1;
    for (const QModelIndex& cell : cells)
        if (cell.row() < sampleCount()) {
            first = std::min(first, cell.row());
            last = std::max(last, cell.row());
        }
    if (last < first)
        return;
    // One command spans the topmost to the lowest cell, carrying unselected cells through
    // unchanged; if all the chosen cells were already empty, nothing is pushed.
    QList<Row> after = rows_.mid(first, last - first + 1);
    for (const QModelIndex& cell : cells)
        if (cell.row() < sampleCount())
            after[cell.row() - first].cells[cell.column()].clear();
    if (after != rows_.mid(first, last - first + 1))
        pushReplace(first, last - first + 1, after, QStringLiteral("очистка ячеек"));
}

void SampleTableModel::insertEmptyRows(int before, int count)
{
    if (count <= 0)
        return;
    pushReplace(std::clamp(before, 0, sampleCount()), 0, QList<Row>(count),
                QStringLiteral("вставка строк"));
}

void SampleTableModel::removeSampleRows(const QList<int>& rows)
{
    QList<int> sorted;
    // Drops the empty last row and repeated rows, which a selection may well contain.
    for (const int row : rows)
        if (row >= 0 && row < sampleCount() && !sorted.contains(row))
            sorted << row;
    if (sorted.isEmpty())
        return;
    std::sort(sorted.begin(), sorted.end());
    // One command over the stretch from the first row to the last, the rows
    // between them that stay kept in it.
    const int first = sorted.front();
    // Removing rows 2 and 5 replaces the 4 rows from 2 with old rows 3 and 4; applyReplace then
    // overwrites two rows and removes the other two.
    const int count = sorted.back() - first + 1;
    QList<Row> after;
    for (int row = first; row < first + count; ++row)
        if (!std::binary_search(sorted.begin(), sorted.end(), row))
            after << rows_[row];
    pushReplace(first, count, after, QStringLiteral("удаление строк"));
}

void SampleTableModel::load(const QList<Row>& rows)
{
    beginResetModel();
    rows_ = rows;
    // Sized to match before checkRow writes into it by row index.
    problems_ = QList<Row>(rows_.size());
    for (int row = 0; row < sampleCount(); ++row)
        checkRow(row);
    endResetModel();
    // The old commands hold positions and texts of the rows just discarded, so undoing one would
    // corrupt the new table. Cleared before samplesChanged, so listeners find the stack already
    // empty.
    undo_.clear();
    emit samplesChanged();
}

void SampleTableModel::pushReplace(int first, int count, const QList<Row>& rows,
                                   const QString& what)
{
    // The old rows are copied before the push, because push calls redo at once: when this returns,
    // the model has changed and its signals have been sent.
    undo_.push(new ReplaceRowsCommand(*this, first, rows_.mid(first, count), rows, what));
}

void SampleTableModel::applyReplace(int first, int count, const QList<Row>& rows)
{
    // Rows kept in number change in place, so that the view keeps its
    // current cell; the rest are inserted or removed.
    const int common = std::min(count, static_cast<int>(rows.size()));
    for (int k = 0; k < common; ++k) {
        rows_[first + k] = rows[k];
        checkRow(first + k);
    }
    if (common > 0)
        emit dataChanged(index(first, 0), index(first + common - 1, columnTotal - 1));
    if (rows.size() > count) {
        // Qt takes the last row inclusively. Replacing 2 rows from 3 with 4 changes rows 3 and 4
        // in place and announces rows 5 to 6 as inserted.
        beginInsertRows(QModelIndex(), first + common, first + static_cast<int>(rows.size()) - 1);
        for (int k = common; k < rows.size(); ++k) {
            rows_.insert(first + k, rows[k]);
            // The problem row goes in before checkRow, which writes to it.
            problems_.insert(first + k, Row{});
            checkRow(first + k);
        }
        endInsertRows();
    } else if (count > rows.size()) {
        beginRemoveRows(QModelIndex(), first + common, first + count - 1);
        rows_.remove(first + common, count - common);
        problems_.remove(first + common, count - common);
        endRemoveRows();
    }
    // The rows' numbers below an insertion or a removal moved.
    if (count != rows.size())
        emit headerDataChanged(Qt::Vertical, first, sampleCount());
    // Sent once both lists and the view's row count agree. A pure removal has no new rows, so it
    // reports first alone, which may now be the empty last row.
    emit rowsEdited(first, first + std::max(0, static_cast<int>(rows.size()) - 1));
    emit samplesChanged();
}

// Stores the verdicts, so that painting, firstProblem and problemCount need not parse the texts
// again; any change to a row must therefore be followed by this call.
void SampleTableModel::checkRow(int row)
{
    for (int column = 0; column < columnTotal; ++column) {
        const auto problem = sampleItemProblem(rows_[row].cells[column].toStdString());
        problems_[row].cells[column] = problem ? QString::fromStdString(*problem) : QString();
    }
}

std::optional<SampleTableModel::CellProblem> SampleTableModel::firstProblem() const
{
    // Goes row by row, time before intensity, so the problem found is the first in reading order.
    for (int row = 0; row < sampleCount(); ++row)
        for (int column = 0; column < columnTotal; ++column)
            if (!problems_[row].cells[column].isEmpty())
                return CellProblem{row, column, rows_[row].cells[column],
                                   problems_[row].cells[column]};
    return std::nullopt;
}

int SampleTableModel::problemCount() const
{
    int count = 0;
    for (const Row& problems : problems_)
        for (const QString& problem : problems.cells)
            count += problem.isEmpty() ? 0 : 1;
    return count;
}

std::string SampleTableModel::sampleFileText() const
{
    std::vector<SampleTextPair> pairs;
    pairs.reserve(rows_.size());
    for (const Row& row : rows_)
        pairs.push_back(
            {row.cells[timeColumn].toStdString(), row.cells[intensityColumn].toStdString()});
    // The qualifier is needed: inside the class the plain name finds this member, which takes no
    // argument.
    return decayfit::sampleFileText(pairs);
}

}  // namespace decayfit
