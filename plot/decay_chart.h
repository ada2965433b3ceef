// The chart of one sample file: its samples (with ± sqrt(N) bars for counts),
// the fitted laws and their legend on a logarithmic intensity axis, and below
// it a panel of the samples' residuals from the law, against a shared linear
// time axis (Qt Charts), laid out at a fixed size in a scene of its own and
// drawn on any painter.
#pragma once

#include <QGraphicsScene>
#include <QRectF>
#include <QSize>

#include "fit/output/decay_plot.h"
#include "plot/intensity_scale.h"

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

    // The main chart: its intensity axis runs over log10 of the intensity, and
    // its series hold (time, log10 y). Series 0 names the samples, then the laws, then a
    // counting model's components, its background level and its sum.
    QChart& chart() const { return *chart_; }
    const SampleMarks& marks() const { return *marks_; }
    const IntensityScale& intensityScale() const { return scale_; }

    // The residual panel: series 0 names the residuals, series 1 is its zero line.
    QChart& residualChart() const { return *residualChart_; }
    const SampleMarks& residualMarks() const { return *residualMarks_; }

private:
    QGraphicsScene scene_;
    QChart* chart_ = nullptr;               // owned by scene_
    QChart* residualChart_ = nullptr;       // owned by scene_
    SampleMarks* marks_ = nullptr;          // owned by chart_
    SampleMarks* residualMarks_ = nullptr;  // owned by residualChart_
    IntensityScale scale_;
};

}  // namespace decayfit
