// The picture of a batch (SummaryPlot) drawn with QPainter: a row a file,
// labelled with its name, with its half-life's mark and 1 σ bar on a linear
// axis for each half-life, the expected value and its band across the rows,
// grid lines at round values, and the failed files listed below; as one tall
// picture (SVG, PNG) or cut into pages (PDF) with the heading and the axes on
// each. Qt Charts would make a graphics item of every mark and label, and
// lays a chart out at one size; a page of rows is plainer drawn.
#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>
#include <vector>

#include "fit/output/summary_plot.h"

class QPainter;

namespace decayfit {

class SummaryChart {
public:
    // The layout, in pixels of 96 dpi.
    static constexpr int width = 1200;
    static constexpr int rowHeight = 20;
    // The tallest single picture: about 1500 rows. Beyond it PNG and SVG are
    // refused (a PNG that tall takes some 150 MB to draw); PDF cuts pages.
    static constexpr int maxHeight = 32000;

    // What marks a row, in the picture's colours (the tests read them back).
    static const QColor markColor;  // a file within 3 σ of the expected value, or any without one
    static const QColor offColor;   // |z| > 3: its mark and its name
    static const QColor warnedColor;    // a file with warnings: its name, after "⚠ "
    static const QColor barColor;       // the 1 σ bars
    static const QColor expectedColor;  // the expected value's line
    static const QColor bandColor;      // its band, ± S

    explicit SummaryChart(const SummaryPlot& plot);

    // The whole picture's height, and drawing it at (0, 0), a unit a pixel.
    int height() const;
    void paint(QPainter& painter) const;

    // The pages of `pageHeight` pixels (of a page `width` wide), and page k.
    int pageCount(int pageHeight) const;
    void paintPage(QPainter& painter, int page, int pageHeight) const;

private:
    struct PanelPlace {
        double left;
        double right;
        double step;  // of the grid and the axis' labels
    };

    int linesPerPage(int pageHeight) const;
    std::size_t lineCount() const;
    void paintLines(QPainter& painter, std::size_t first, std::size_t count, int top) const;
    void paintHeading(QPainter& painter) const;
    void paintAxes(QPainter& painter, double top, double bottom) const;
    void paintRow(QPainter& painter, std::size_t index, double y) const;
    void paintMark(QPainter& painter, const SummaryPlot::Mark& mark, const PanelPlace& place,
                   const SummaryPlot::Panel& panel, bool off, double y) const;
    double xOf(std::size_t panel, double value) const;

    const SummaryPlot& plot_;
    QFont titleFont_;
    QFont textFont_;
    QFont labelFont_;
    double labelRight_ = 0.0;  // the names' column ends there
    double zLeft_ = 0.0;       // the z column starts there
    std::vector<PanelPlace> places_;
};

}  // namespace decayfit
