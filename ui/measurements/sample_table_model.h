// The table of samples a student types, pastes or opens: two columns of
// texts («Время», «Интенсивность»), each cell checked as the sample file's
// reader takes an item, and every edit one command on a QUndoStack. Below
// the samples an empty row takes a new one.
#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <array>
#include <optional>
#include <string>

#include "ui/measurements/cell_text.h"

class QUndoStack;

namespace decayfit {

class SampleTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { timeColumn = 0, intensityColumn = 1, columnTotal = 2 };

    struct Row {
        std::array<QString, columnTotal> cells;
        bool operator==(const Row& other) const = default;
    };

    // A cell that is no number, and why.
    struct CellProblem {
        int row = 0;
        int column = 0;
        QString text;
        QString reason;
    };

    explicit SampleTableModel(QUndoStack& undo, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // A typed cell: trimmed, its decimal comma read as a point; one command.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    // The rows of samples, without the empty row below them.
    int sampleCount() const { return static_cast<int>(rows_.size()); }
    const QList<Row>& rows() const { return rows_; }
    static QString columnName(int column);

    // Each edit below is one command on the undo stack.
    // Cells from the clipboard from (row, column) on, rows added as needed;
    // a block of two or more columns starts in the first column. Returns the
    // columns beyond the second that were left out.
    int paste(int row, int column, const PastedCells& cells);
    void clearCells(const QModelIndexList& cells);
    void insertEmptyRows(int before, int count);
    void removeSampleRows(const QList<int>& rows);

    // Rows read from a file: no command, the undo stack starts anew.
    void load(const QList<Row>& rows);

    // The first cell that is no number, and how many there are.
    std::optional<CellProblem> firstProblem() const;
    int problemCount() const;
    // The samples as a sample file's text (valid when there is no problem).
    std::string sampleFileText() const;

signals:
    // After every change of the samples, edited or undone.
    void samplesChanged();
    // Rows first..last were changed by an edit, its undo or its redo.
    void rowsEdited(int first, int last);
    // A typed cell's decimal comma was read as a point.
    void decimalCommaRead();

private:
    friend class ReplaceRowsCommand;
    // Replaces `count` rows from `first` with `rows`, as one command.
    void pushReplace(int first, int count, const QList<Row>& rows, const QString& what);
    void applyReplace(int first, int count, const QList<Row>& rows);
    void checkRow(int row);

    QUndoStack& undo_;
    QList<Row> rows_;
    QList<Row> problems_;  // the reason of each cell that is no number, else empty
};

}  // namespace decayfit
