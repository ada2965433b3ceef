// The samples of a graph as marks on its chart: one graphics item draws them all,
// where a Qt Charts scatter series would make one item for every sample.
#pragma once

#include <QColor>
#include <QGraphicsItem>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <vector>

namespace decayfit {

class SampleMarks : public QGraphicsItem {
public:
    // The samples (time, intensity) that a logarithmic axis can show, in
    // `color`, as round marks of `radius` pixels.
    SampleMarks(const std::vector<QPointF>& samples, const QColor& color, qreal radius,
                QGraphicsItem* parent);

    // Puts the marks where the chart's axes have the samples: `low` and `high`
    // are two points of data, (time, intensity) at different times and
    // intensities, and `lowAt` and `highAt` where the chart maps them; times
    // map linearly, intensities by their logarithm.
    void place(QPointF low, QPointF lowAt, QPointF high, QPointF highAt);

    // Where mark k's centre is, in the item's coordinates.
    QPointF centre(std::size_t k) const;
    std::size_t size() const { return values_.size(); }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    void paintStamps(QPainter& painter) const;

    std::vector<QPointF> values_;  // (time, log10 intensity)
    QColor color_;
    qreal radius_;
    QImage stamp_;  // one mark, drawn once, for raster output
    double xScale_ = 1.0, xOffset_ = 0.0, yScale_ = 1.0, yOffset_ = 0.0;
    QRectF bounds_;
};

}  // namespace decayfit
