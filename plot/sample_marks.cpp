/*
 * Draws all samples of a chart, with their error bars, as a single graphics item. The marks stay
 * in the chart's units; place() works out a linear map to the item's coordinates, which centre()
 * and bar() apply whenever a position is needed. place() also measures the bounding rectangle from
 * the bars as cut, so setBarLimits() belongs before it. paint() draws the bars first and then the
 * marks, by the method that suits the device.
 */
#include "plot/sample_marks.h"

#include <QPaintEngine>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>

namespace decayfit {

SampleMarks::SampleMarks(std::vector<Mark> marks, const QColor& color, const QColor& barColor,
                         qreal radius, QGraphicsItem* parent)
    : QGraphicsItem(parent), marks_(std::move(marks)), color_(color), barColor_(barColor),
      radius_(radius)
{
    hasBars_ = std::any_of(marks_.begin(), marks_.end(),
                           [](const Mark& m) { return m.below > 0.0 || m.above > 0.0; });
    // Leaves at least half a pixel around the disc for its smoothed edge: radius 2.5 gives a side
    // of 6, with the disc from 0.5 to 5.5.
    const int side = static_cast<int>(std::ceil(2.0 * radius_)) + 1;
    stamp_ = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels; the corners must be clear to let the chart show through.
    stamp_.fill(Qt::transparent);
    QPainter stampPainter(&stamp_);
    stampPainter.setRenderHint(QPainter::Antialiasing);
    stampPainter.setPen(Qt::NoPen);
    stampPainter.setBrush(color_);
    stampPainter.drawEllipse(QPointF(side / 2.0, side / 2.0), radius_, radius_);
}

void SampleMarks::place(QPointF low, QPointF lowAt, QPointF high, QPointF highAt)
{
    // Qt requires this call before the bounding rectangle changes, or its index of the scene goes
    // stale.
    prepareGeometryChange();
    // With x = 0 at pixel 100 and x = 10 at pixel 600 the scale is 50 and the offset 100, so x = 4
    // lands on 300. The y scale is negative when pixels count downwards.
    xScale_ = (highAt.x() - lowAt.x()) / (high.x() - low.x());
    xOffset_ = lowAt.x() - xScale_ * low.x();
    yScale_ = (highAt.y() - lowAt.y()) / (high.y() - low.y());
    yOffset_ = lowAt.y() - yScale_ * low.y();

    bounds_ = QRectF();
    for (std::size_t k = 0; k < marks_.size(); ++k) {
        const QPointF c = centre(k);
        bounds_ |= QRectF(c, c).adjusted(-radius_ - 1, -radius_ - 1, radius_ + 1, radius_ + 1);
        // A bar runs from its low value to its high one, usually upwards on screen, which makes a
        // rectangle of negative height. Without normalized() the margin would shrink it.
        if (const QLineF b = bar(k); !b.isNull())
            bounds_ |= QRectF(b.p1(), b.p2()).normalized().adjusted(-2, -2, 2, 2);
    }
}

void SampleMarks::setBarLimits(double yLow, double yHigh)
{
    barLow_ = yLow;
    barHigh_ = yHigh;
}

QPointF SampleMarks::map(QPointF value) const
{
    return {xOffset_ + xScale_ * value.x(), yOffset_ + yScale_ * value.y()};
}

QPointF SampleMarks::centre(std::size_t k) const
{
    return map(marks_[k].at);
}

QLineF SampleMarks::bar(std::size_t k) const
{
    const Mark& m = marks_[k];
    // Written as a negation so that NaN errors also count as no bar.
    if (!(m.below > 0.0 || m.above > 0.0))
        return {};
    const double x = m.at.x();
    // At y = 10 with 15 below and 5 above, limits of 1 and 100 give a bar from 1 to 15.
    return {map({x, std::max(m.at.y() - m.below, barLow_)}),
            map({x, std::min(m.at.y() + m.above, barHigh_)})};
}

// Empty until place() has run.
QRectF SampleMarks::boundingRect() const
{
    return bounds_;
}

void SampleMarks::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    if (hasBars_) {
        std::vector<QLineF> bars;
        bars.reserve(marks_.size());
        for (std::size_t k = 0; k < marks_.size(); ++k)
            if (const QLineF b = bar(k); !b.isNull())
                bars.push_back(b);
        painter->save();
        // Flat caps end the bar exactly at its values; other caps would lengthen it by half the
        // pen's width.
        painter->setPen(QPen(barColor_, 1.2, Qt::SolidLine, Qt::FlatCap));
        painter->drawLines(bars.data(), static_cast<int>(bars.size()));
        painter->restore();
    }
    // On a raster device with no scaling a ready mark is copied to each place,
    // far faster than filling tens of thousands of ellipses; a vector device
    // (SVG, PDF) gets a true ellipse for every sample.
    if (painter->paintEngine()->type() == QPaintEngine::Raster
        && painter->transform().type() <= QTransform::TxTranslate) {
        paintStamps(*painter);
        return;
    }
    painter->save();
    if (painter->paintEngine()->type() == QPaintEngine::Pdf) {
        // A dot of a round pen is two operators in PDF, an ellipse four curves.
        painter->setPen(QPen(color_, 2.0 * radius_, Qt::SolidLine, Qt::RoundCap));
        std::vector<QPointF> centres(marks_.size());
        for (std::size_t k = 0; k < marks_.size(); ++k)
            centres[k] = centre(k);
        // With a round pen of width 2 * radius_, each point becomes a disc of that radius.
        painter->drawPoints(centres.data(), static_cast<int>(centres.size()));
    } else {
        // A raster device under scaling or rotation comes here too, as a copied stamp would not
        // follow the transform. No pen, since an outline would widen the mark.
        painter->setPen(Qt::NoPen);
        painter->setBrush(color_);
        for (std::size_t k = 0; k < marks_.size(); ++k)
            painter->drawEllipse(centre(k), radius_, radius_);
    }
    painter->restore();
}

void SampleMarks::paintStamps(QPainter& painter) const
{
    // The transform is at most a translation, so where it takes the origin is the whole shift.
    const QPointF shift = painter.transform().map(QPointF(0, 0));
    const double half = stamp_.width() / 2.0;
    const QRect device(QPoint(0, 0), QSize(painter.device()->width(), painter.device()->height()));
    // Marks land on whole pixels here, and thousands of samples share a place:
    // each place gets one copy of the mark, which looks the same.
    std::vector<bool> taken(static_cast<std::size_t>(device.width())
                            * static_cast<std::size_t>(device.height()));
    painter.save();
    // The positions below already include the shift; the transform left on would add it twice.
    painter.resetTransform();
    for (std::size_t k = 0; k < marks_.size(); ++k) {
        const QPointF c = centre(k) + shift;
        // The stamp's top left corner: with a side of 7, a centre at 100.2 gives 96.7, rounded to
        // 97.
        const QPoint at(static_cast<int>(std::lround(c.x() - half)),
                        static_cast<int>(std::lround(c.y() - half)));
        // A corner off the device has no entry in `taken`, yet part of its mark may show, so it is
        // drawn without the check and the painter clips it.
        if (device.contains(at)) {
            // Row by row: the place (97, 2) on a device 1200 wide has index 2 * 1200 + 97 = 2497.
            const auto index =
                static_cast<std::size_t>(at.y()) * static_cast<std::size_t>(device.width())
                + static_cast<std::size_t>(at.x());
            if (taken[index])
                continue;
            taken[index] = true;
        }
        painter.drawImage(at, stamp_);
    }
    painter.restore();
}

}  // namespace decayfit
