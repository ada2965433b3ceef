// What a student types or pastes into the table of samples, as the cells'
// texts: blanks trimmed, a decimal comma read as a point, and the lines of
// tab-separated columns that a spreadsheet copies.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace decayfit {

struct CellText {
    QString text;
    bool decimalComma = false;  // a comma was read as the decimal point
};

// "2,5" is 2.5 in a cell: a comma there cannot part two numbers. A text with
// a point as well, or with more commas, stays as it is (and is no number).
CellText cellTextOf(const QString& typed);

struct PastedCells {
    QList<QStringList> rows;      // the cells' texts, line by line
    int decimalCommas = 0;        // cells whose comma was read as a point
    bool headingSkipped = false;  // a first line without a number (the columns' names) left out
};

// Lines of columns parted by tabs (or, in a line without tabs, by blanks),
// as a spreadsheet or a text file hands them over.
PastedCells pastedCellsOf(const QString& clipboardText);

}  // namespace decayfit
