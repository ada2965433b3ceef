/*
 * Turns what is typed or pasted into the texts of table cells. One cell is trimmed and its lone
 * comma made a point; a clipboard text is cut into lines and columns, and each column goes through
 * that same reading.
 */
#include "ui/measurements/cell_text.h"

#include <QRegularExpression>

#include "fit/run/sample_text.h"

namespace decayfit {

CellText cellTextOf(const QString& typed)
{
    CellText cell{typed.trimmed(), false};
    if (cell.text.count(QLatin1Char(',')) == 1 && !cell.text.contains(QLatin1Char('.'))) {
        cell.text.replace(QLatin1Char(','), QLatin1Char('.'));
        cell.decimalComma = true;
    }
    return cell;
}

PastedCells pastedCellsOf(const QString& clipboardText)
{
    PastedCells pasted;
    QStringList lines = clipboardText.split(QLatin1Char('\n'));
    // Splitting at the line feed leaves the carriage return of a CR LF line end on the last cell.
    for (QString& line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    // A final line feed would otherwise add an empty row; blank lines in the middle stay as rows.
    while (!lines.isEmpty() && lines.back().trimmed().isEmpty())
        lines.removeLast();
    static const QRegularExpression blanks(QStringLiteral("[ \\t]+"));
    QList<int> commasOfLine;
    for (const QString& line : lines) {
        // Tabs keep empty columns: "1", tab, tab, "3" is three cells. Blanks in a row count as one
        // separator.
        const QStringList columns = line.contains(QLatin1Char('\t'))
            ? line.split(QLatin1Char('\t'))
            : line.trimmed().split(blanks, Qt::SkipEmptyParts);
        QStringList cells;
        int commas = 0;
        for (const QString& column : columns) {
            const CellText cell = cellTextOf(column);
            commas += cell.decimalComma ? 1 : 0;
            cells << cell.text;
        }
        pasted.rows << cells;
        commasOfLine << commas;
    }
    // A first line of names over the numbers, as spreadsheets copy it.
    if (pasted.rows.size() > 1) {
        bool anyNumber = false;
        for (const QString& cell : pasted.rows.front())
            anyNumber = anyNumber || !sampleItemProblem(cell.toStdString());
        if (!anyNumber) {
            pasted.rows.removeFirst();
            // Removed together with the row, so that commas in a skipped heading are not counted.
            commasOfLine.removeFirst();
            pasted.headingSkipped = true;
        }
    }
    for (const int commas : commasOfLine)
        pasted.decimalCommas += commas;
    return pasted;
}

}  // namespace decayfit
