// The chart of one sample file: its samples, the fitted laws and their legend on
// a logarithmic intensity axis against a linear time axis (Qt Charts), laid out
// at a fixed size in a scene of its own and drawn on any painter.
#pragma once

#include <QGraphicsScene>
#include <QRectF>
#include <QSize>

#include "plot/decay_plot.h"

class QChart;
class QPainter;

namespace decayfit {

class SampleMarks;

class DecayChart {
public:
    // The size the chart is laid out at, in pixels of 96 dpi.
    static constexpr QSize size{1200, 800};

    explicit DecayChart(const DecayPlot& plot);
    ~DecayChart();
    DecayChart(const DecayChart&) = delete;
    DecayChart& operator=(const DecayChart&) = delete;

    // Draws the chart into `target` of the painter, scaled with its aspect kept.
    void render(QPainter& painter, const QRectF& target);

    QChart& chart() const { return *chart_; }
    const SampleMarks& marks() const { return *marks_; }

private:
    QGraphicsScene scene_;
    QChart* chart_ = nullptr;       // owned by scene_
    SampleMarks* marks_ = nullptr;  // owned by chart_
};

}  // namespace decayfit
