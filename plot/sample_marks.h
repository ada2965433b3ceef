// The samples of a graph as marks on its chart, with their error bars where
// they have them: one graphics item draws them all, where a Qt Charts scatter
// series would make one item for every sample.
#pragma once

#include <QColor>
#include <QGraphicsItem>
#include <QImage>
#include <QLineF>
#include <QPointF>
#include <QRectF>
#include <vector>

namespace decayfit {

class SampleMarks : public QGraphicsItem {
public:
    // A mark at (x, y) in the chart's units, and its bar from y - below to
    // y + above (none where both are 0).
    struct Mark {
        QPointF at;
        double below = 0.0;
        double above = 0.0;
    };

    // Round marks of `radius` pixels in `color`; bars, where there are any,
    // in `barColor`.
    SampleMarks(std::vector<Mark> marks, const QColor& color, const QColor& barColor, qreal radius,
                QGraphicsItem* parent);

    // Puts the marks where the chart's axes have them: `low` and `high` are
    // two points of data at different x and y, `lowAt` and `highAt` where the
    // chart maps them; both axes are linear in the chart's units.
    void place(QPointF low, QPointF lowAt, QPointF high, QPointF highAt);

    // Bars are cut to [yLow, yHigh] in the chart's units (the axis' ends).
    void setBarLimits(double yLow, double yHigh);

    // Where mark k's centre is, and its bar (empty where it has none), in the
    // item's coordinates.
    QPointF centre(std::size_t k) const;
    QLineF bar(std::size_t k) const;
    std::size_t size() const { return marks_.size(); }
    qreal radius() const { return radius_; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QPointF map(QPointF value) const;
    void paintStamps(QPainter& painter) const;

    std::vector<Mark> marks_;
    QColor color_;
    QColor barColor_;
    qreal radius_;
    bool hasBars_ = false;
    double barLow_ = -1e300, barHigh_ = 1e300;
    QImage stamp_;  // one mark, drawn once, for raster output
    double xScale_ = 1.0, xOffset_ = 0.0, yScale_ = 1.0, yOffset_ = 0.0;
    QRectF bounds_;
};

}  // namespace decayfit
