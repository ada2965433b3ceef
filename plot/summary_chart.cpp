/*
 * Lays out and paints the summary picture of a batch: row labels at the left, panels of marks with
 * error bars in the middle, a z column at the right, and the failed files below the rows. The
 * constructor fixes the horizontal layout from the label widths and the number of panels; the
 * painting methods are const and work from it. Vertically the content is counted in lines of
 * rowHeight, rows first and failed files after them, so paint() for one tall picture and
 * paintPage() for a single page both draw the heading and hand a range of lines to paintLines().
 */
#include "plot/summary_chart.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>
#include <algorithm>
#include <cmath>

namespace decayfit {

const QColor SummaryChart::markColor(31, 95, 160);
const QColor SummaryChart::offColor(214, 39, 40);
const QColor SummaryChart::warnedColor(168, 90, 0);
const QColor SummaryChart::barColor(91, 127, 166);
const QColor SummaryChart::expectedColor(44, 140, 44);
const QColor SummaryChart::bandColor(207, 232, 207);

namespace {

const QColor shadeColor(244, 244, 244);
const QColor gridColor(221, 221, 221);
const QColor failedColor(140, 0, 0);
constexpr double margin = 16.0;
// The panel titles end at 104 and the upper tick labels take 106 to 122, so a taller heading needs
// a larger value here.
constexpr double headerHeight = 124.0;
// Under the rows, tick labels take 2 to 18 and the repeated panel titles 20 to 40; failed files
// start 52 below.
constexpr double footerHeight = 52.0;
constexpr double zColumn = 86.0;
constexpr double panelGap = 40.0;
constexpr double labelColumnMost = 340.0;
constexpr double markRadius = 4.0;

// Sizes are in pixels, the unit of the layout constants, so text keeps fitting its boxes whatever
// the device's resolution.
QFont fontOf(int pixels, bool bold = false)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

QString text(const std::string& utf8)
{
    return QString::fromStdString(utf8);
}

// A step of 1, 2 or 5 times a power of ten that cuts `span` into about `parts`.
double niceStep(double span, double parts)
{
    // The span must be above 0 for the logarithm. A span of 0.7 in 5 parts gives raw 0.14 and
    // power 0.1; 0.1 is too small, so the step is 0.2.
    const double raw = span / parts;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double m : {1.0, 2.0, 5.0})
        if (m * power >= raw)
            return m * power;
    // Reached when raw is above 5 powers: 0.07 with power 0.01 becomes 0.1.
    return 10.0 * power;
}

QString tickLabel(double value, double step)
{
    // As many decimals as the step has, so that 13.05 and 13.10 stay apart.
    const int decimals = std::max(0, -static_cast<int>(std::floor(std::log10(step) + 1e-9)));
    // Adding up steps can leave a tick at zero as a tiny remainder, perhaps negative; it is set to
    // 0 so that no "-0.0" is printed.
    return QString::number(std::fabs(value) < step * 1e-9 ? 0.0 : value, 'f', decimals);
}

}  // namespace

SummaryChart::SummaryChart(const SummaryPlot& plot)
    : plot_(plot), titleFont_(fontOf(22, true)), textFont_(fontOf(14)), labelFont_(fontOf(13))
{
    // Labels are measured with the warning sign whether or not the row has one, so the column
    // suits both. Its width stays between 80 and 340; paintRow() elides what is longer.
    const QFontMetricsF metrics(labelFont_);
    double widest = 0.0;
    for (const SummaryPlot::Row& row : plot_.rows)
        widest = std::max(widest, metrics.horizontalAdvance(text("⚠ " + row.label)));
    labelRight_ = margin + std::min(labelColumnMost, std::max(80.0, widest + 8.0));
    zLeft_ = width - margin - zColumn;
    // At least 1, so that a plot without panels does not divide by zero below.
    const std::size_t panels = std::max<std::size_t>(1, plot_.panels.size());
    const double left = labelRight_ + 16.0;
    const double each = (zLeft_ - 12.0 - left - panelGap * static_cast<double>(panels - 1))
        / static_cast<double>(panels);
    for (std::size_t k = 0; k < plot_.panels.size(); ++k) {
        const double from = left + static_cast<double>(k) * (each + panelGap);
        const SummaryPlot::Panel& panel = plot_.panels[k];
        // places_ runs parallel to plot_.panels. The step is rounded up from one tick per 110
        // pixels, so neighbouring ticks are at least that far apart and their label boxes, 100
        // wide, do not overlap.
        places_.push_back({from, from + each, niceStep(panel.high - panel.low, each / 110.0)});
    }
}

std::size_t SummaryChart::lineCount() const
{
    // Failed files take one more line for their heading: 10 rows and 3 failures make 14 lines.
    return plot_.rows.size() + (plot_.failed.empty() ? 0 : 1 + plot_.failed.size());
}

int SummaryChart::height() const
{
    // An empty plot still gets the height of one line.
    return static_cast<int>(headerHeight + footerHeight
                            + rowHeight
                                * static_cast<double>(std::max<std::size_t>(1, lineCount())));
}

int SummaryChart::linesPerPage(int pageHeight) const
{
    // Only whole lines count, and never fewer than one, since pageCount() divides by this.
    return std::max(1, static_cast<int>((pageHeight - headerHeight - footerHeight) / rowHeight));
}

int SummaryChart::pageCount(int pageHeight) const
{
    const auto per = static_cast<std::size_t>(linesPerPage(pageHeight));
    // Rounds up: 41 lines at 20 a page give (41 + 19) / 20 = 3 pages. An empty plot still has one.
    return static_cast<int>(std::max<std::size_t>(1, (lineCount() + per - 1) / per));
}

void SummaryChart::paint(QPainter& painter) const
{
    paintHeading(painter);
    paintLines(painter, 0, lineCount(), static_cast<int>(headerHeight));
}

void SummaryChart::paintPage(QPainter& painter, int page, int pageHeight) const
{
    const auto per = static_cast<std::size_t>(linesPerPage(pageHeight));
    paintHeading(painter);
    const std::size_t first = static_cast<std::size_t>(page) * per;
    paintLines(painter, first, std::min(per, lineCount() - std::min(first, lineCount())),
               static_cast<int>(headerHeight));
}

double SummaryChart::xOf(std::size_t panel, double value) const
{
    const SummaryPlot::Panel& p = plot_.panels[panel];
    const PanelPlace& place = places_[panel];
    // Linear, and not clamped: callers cut values to the panel first. On a panel from 13 to 14
    // placed at 200 to 700, 13.2 lands at 300. The panel's high and low must differ.
    return place.left + (value - p.low) / (p.high - p.low) * (place.right - place.left);
}

void SummaryChart::paintHeading(QPainter& painter) const
{
    painter.setPen(Qt::black);
    painter.setFont(titleFont_);
    painter.drawText(QRectF(margin, 6, width - 2 * margin, 32), Qt::AlignLeft | Qt::AlignVCenter,
                     text(plot_.title));
    painter.setFont(textFont_);
    painter.drawText(QRectF(margin, 40, width - 2 * margin, 20), Qt::AlignLeft | Qt::AlignVCenter,
                     text(plot_.subtitle));
    // The legend: what each mark means.
    double x = margin;
    const double y = 72;
    const auto entry = [&](const QColor& color, const QString& words, bool line) {
        if (line) {
            painter.fillRect(QRectF(x, y - 8, 14, 16), bandColor);
            painter.setPen(QPen(expectedColor, 2));
            painter.drawLine(QPointF(x + 7, y - 8), QPointF(x + 7, y + 8));
        } else {
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            painter.drawEllipse(QPointF(x + 7, y), markRadius, markRadius);
        }
        painter.setPen(line ? Qt::black : color);
        painter.setFont(labelFont_);
        const QRectF room(x + 20, y - 10, 400, 20);
        QRectF used;
        painter.drawText(room, Qt::AlignLeft | Qt::AlignVCenter, words, &used);
        // Advances by the width the text really took, so the next entry follows it whatever the
        // font's metrics.
        x = used.right() + 24;
    };
    entry(markColor, QStringLiteral("T ± σ файла"), false);
    entry(offColor, QStringLiteral("|z| > 3"), false);
    // The first panel alone decides whether the legend explains the expected value and whether the
    // z column gets a title.
    if (!plot_.panels.empty() && plot_.panels.front().expected)
        entry(expectedColor, QStringLiteral("ожидаемое T ± S"), true);
    painter.setPen(warnedColor);
    painter.drawText(QRectF(x, y - 10, 300, 20), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("⚠ файл с предупреждениями"));
    // Each panel's title, and the z column's.
    painter.setFont(textFont_);
    painter.setPen(Qt::black);
    const QString unit = plot_.timeUnit.empty() ? QString() : ", " + text(plot_.timeUnit);
    for (std::size_t k = 0; k < places_.size(); ++k)
        painter.drawText(QRectF(places_[k].left, 86, places_[k].right - places_[k].left, 18),
                         Qt::AlignCenter, text(plot_.panels[k].title) + unit);
    if (!plot_.panels.empty() && plot_.panels.front().expected)
        painter.drawText(QRectF(zLeft_, 86, zColumn, 18), Qt::AlignRight | Qt::AlignVCenter,
                         plot_.panels.size() > 1 ? QStringLiteral("z1; z2") : QStringLiteral("z"));
}

// The grid at round values, the expected band and line over the rows from
// `top` to `bottom`, and the axes' labels above and below them.
void SummaryChart::paintAxes(QPainter& painter, double top, double bottom) const
{
    painter.setFont(labelFont_);
    for (std::size_t k = 0; k < places_.size(); ++k) {
        const SummaryPlot::Panel& panel = plot_.panels[k];
        const PanelPlace& place = places_[k];
        if (panel.expected) {
            // The band is cut to the panel. For 15 ± 0.5 on a panel from 13 to 14 the ends become
            // 14.5 and 14, so low passes high and nothing is filled.
            const double low = xOf(k, std::max(panel.low, *panel.expected - panel.expectedError));
            const double high = xOf(k, std::min(panel.high, *panel.expected + panel.expectedError));
            if (high > low)
                painter.fillRect(QRectF(low, top, high - low, bottom - top), bandColor);
        }
        // The first multiple of the step inside the panel: from 13.03 with step 0.05 it is 13.05.
        const double first = std::ceil(panel.low / place.step) * place.step;
        for (double v = first; v <= panel.high; v += place.step) {
            const double x = xOf(k, v);
            painter.setPen(QPen(gridColor, 1));
            painter.drawLine(QPointF(x, top), QPointF(x, bottom));
            painter.setPen(Qt::black);
            const QString label = tickLabel(v, place.step);
            painter.drawText(QRectF(x - 50, top - 18, 100, 16), Qt::AlignCenter, label);
            painter.drawText(QRectF(x - 50, bottom + 2, 100, 16), Qt::AlignCenter, label);
        }
        painter.setPen(QPen(Qt::black, 1));
        painter.drawLine(QPointF(place.left, top), QPointF(place.left, bottom));
        painter.drawLine(QPointF(place.right, top), QPointF(place.right, bottom));
        // Drawn after the band and grid so that it stays visible over them.
        if (panel.expected && *panel.expected >= panel.low && *panel.expected <= panel.high) {
            painter.setPen(QPen(expectedColor, 2));
            const double x = xOf(k, *panel.expected);
            painter.drawLine(QPointF(x, top), QPointF(x, bottom));
        }
    }
}

void SummaryChart::paintMark(QPainter& painter, const SummaryPlot::Mark& mark,
                             const PanelPlace& place, const SummaryPlot::Panel& panel, bool off,
                             double y) const
{
    // A missing or non-finite value leaves this panel's place in the row empty.
    if (!mark.value || !std::isfinite(*mark.value))
        return;
    const double v = *mark.value;
    const QColor color = off ? offColor : markColor;
    // The index comes from the address, so `panel` must be an element of plot_.panels itself, not
    // a copy.
    const std::size_t k = static_cast<std::size_t>(&panel - plot_.panels.data());
    if (v < panel.low || v > panel.high) {
        // Beyond the axis: a triangle at its edge, pointing on, and the value.
        const bool right = v > panel.high;
        // With the panel's right end at 700 the tip is at 698, the triangle's back at 689, and the
        // text ends at 686, inside the panel.
        const double edge = right ? place.right - 2 : place.left + 2;
        const double back = right ? -9 : 9;
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawPolygon(QPolygonF(
            {QPointF(edge, y), QPointF(edge + back, y - 5), QPointF(edge + back, y + 5)}));
        painter.setPen(color);
        painter.setFont(labelFont_);
        const QRectF room =
            right ? QRectF(edge - 212, y - 9, 200, 18) : QRectF(edge + 12, y - 9, 200, 18);
        const Qt::Alignment alignment = (right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
        painter.drawText(room, static_cast<int>(alignment.toInt()), text(mark.valueText));
        return;
    }
    const double x = xOf(k, v);
    if (mark.error && std::isfinite(*mark.error) && *mark.error > 0.0) {
        // The bar is cut to the panel, 13.9 ± 0.3 on 13 to 14 running from 13.6 to 14, and drawn
        // before the dot, which covers its middle.
        const double low = xOf(k, std::max(panel.low, v - *mark.error));
        const double high = xOf(k, std::min(panel.high, v + *mark.error));
        painter.setPen(QPen(barColor, 1.5));
        painter.drawLine(QPointF(low, y), QPointF(high, y));
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QPointF(x, y), markRadius, markRadius);
}

void SummaryChart::paintRow(QPainter& painter, std::size_t index, double y) const
{
    const SummaryPlot::Row& row = plot_.rows[index];
    const double middle = y + rowHeight / 2.0;
    painter.setFont(labelFont_);
    // Off takes precedence over warned in the colour; the warning sign is shown either way.
    const QColor labelColor = row.off ? offColor : row.warned ? warnedColor : QColor(Qt::black);
    painter.setPen(labelColor);
    const QString label = text((row.warned ? "⚠ " : "") + row.label);
    const QRectF room(margin, y, labelRight_ - margin, rowHeight);
    painter.drawText(room, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(labelFont_).elidedText(label, Qt::ElideMiddle, room.width()));
    for (std::size_t k = 0; k < row.marks.size() && k < places_.size(); ++k)
        paintMark(painter, row.marks[k], places_[k], plot_.panels[k], row.off, middle);
    // Set again because paintMark() changes the pen.
    painter.setPen(labelColor);
    painter.drawText(QRectF(zLeft_, y, zColumn, rowHeight), Qt::AlignRight | Qt::AlignVCenter,
                     text(row.zText));
}

void SummaryChart::paintLines(QPainter& painter, std::size_t first, std::size_t count,
                              int top) const
{
    const std::size_t rows = plot_.rows.size();
    // A page that starts among the failed files has first beyond the rows; rowsHere is then 0
    // instead of a wrapped difference.
    const std::size_t rowsEnd = std::min(rows, first + count);
    const std::size_t rowsHere = rowsEnd > first ? rowsEnd - first : 0;
    const double rowsBottom = top + rowHeight * static_cast<double>(rowsHere);
    // Shading goes by the row's number in the whole plot, so the alternation carries on across
    // pages. It comes first, under the axes and marks.
    for (std::size_t k = first; k < rowsEnd; ++k)
        if (k % 2 == 1)
            painter.fillRect(QRectF(margin, top + rowHeight * static_cast<double>(k - first),
                                    width - 2 * margin, rowHeight),
                             shadeColor);
    if (rowsHere > 0) {
        paintAxes(painter, top, rowsBottom);
        painter.setPen(Qt::black);
        painter.setFont(textFont_);
        const QString unit = plot_.timeUnit.empty() ? QString() : ", " + text(plot_.timeUnit);
        for (std::size_t k = 0; k < places_.size(); ++k)
            painter.drawText(
                QRectF(places_[k].left, rowsBottom + 20, places_[k].right - places_[k].left, 20),
                Qt::AlignCenter, text(plot_.panels[k].title) + unit);
    }
    for (std::size_t k = first; k < rowsEnd; ++k)
        paintRow(painter, k, top + rowHeight * static_cast<double>(k - first));
    // The failed files below the rows, on as many lines as they take.
    double y = rowsHere > 0 ? rowsBottom + footerHeight : static_cast<double>(top);
    painter.setFont(labelFont_);
    painter.setPen(failedColor);
    const QFontMetricsF metrics(labelFont_);
    const double room = width - 2 * margin;
    for (std::size_t k = std::max(first, rows); k < first + count; ++k, y += rowHeight) {
        const QString line = k == rows
            ? QStringLiteral("не подогнаны (%1):").arg(plot_.failed.size())
            : text(plot_.failed[k - rows - 1]);
        painter.drawText(QRectF(margin, y, room, rowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(line, Qt::ElideRight, room));
    }
}

}  // namespace decayfit
