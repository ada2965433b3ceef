// The view of the table of samples: typing starts an edit, Return goes on to
// the cell below, and the clipboard and Delete work on the selected cells
// as in a spreadsheet.
#pragma once

#include <QTableView>

namespace decayfit {

class SampleTableModel;

class SampleTableView : public QTableView {
    Q_OBJECT

public:
    SampleTableView(SampleTableModel& model, QWidget* parent = nullptr);

    // The selected cells as lines of tab-separated columns.
    void copySelection() const;
    // The clipboard's text from the current cell on; says what it read.
    void pasteClipboard();
    void clearSelectedCells();
    void insertRowsAtCurrent();
    void removeSelectedRows();
    // Makes the cell current and shows it.
    void goTo(int row, int column);

signals:
    // A sentence on what an edit did that the student may not expect.
    void notice(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    QList<int> selectedRowsOrCurrent() const;

    SampleTableModel& model_;
};

}  // namespace decayfit
