#include "plot/sample_marks.h"

#include <QPaintEngine>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>

namespace decayfit {

SampleMarks::SampleMarks(const std::vector<QPointF>& samples, const QColor& color, qreal radius,
                         QGraphicsItem* parent)
    : QGraphicsItem(parent), color_(color), radius_(radius)
{
    values_.reserve(samples.size());
    for (const QPointF& s : samples)
        values_.emplace_back(s.x(), std::log10(s.y()));

    const int side = static_cast<int>(std::ceil(2.0 * radius_)) + 1;
    stamp_ = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
    stamp_.fill(Qt::transparent);
    QPainter stampPainter(&stamp_);
    stampPainter.setRenderHint(QPainter::Antialiasing);
    stampPainter.setPen(Qt::NoPen);
    stampPainter.setBrush(color_);
    stampPainter.drawEllipse(QPointF(side / 2.0, side / 2.0), radius_, radius_);
}

void SampleMarks::place(QPointF low, QPointF lowAt, QPointF high, QPointF highAt)
{
    prepareGeometryChange();
    xScale_ = (highAt.x() - lowAt.x()) / (high.x() - low.x());
    xOffset_ = lowAt.x() - xScale_ * low.x();
    const double logLow = std::log10(low.y());
    yScale_ = (highAt.y() - lowAt.y()) / (std::log10(high.y()) - logLow);
    yOffset_ = lowAt.y() - yScale_ * logLow;

    bounds_ = QRectF();
    if (values_.empty())
        return;
    double left = centre(0).x(), right = left, top = centre(0).y(), bottom = top;
    for (std::size_t k = 1; k < values_.size(); ++k) {
        const QPointF c = centre(k);
        left = std::min(left, c.x());
        right = std::max(right, c.x());
        top = std::min(top, c.y());
        bottom = std::max(bottom, c.y());
    }
    bounds_ = QRectF(QPointF(left, top), QPointF(right, bottom))
                  .adjusted(-radius_ - 1, -radius_ - 1, radius_ + 1, radius_ + 1);
}

QPointF SampleMarks::centre(std::size_t k) const
{
    return {xOffset_ + xScale_ * values_[k].x(), yOffset_ + yScale_ * values_[k].y()};
}

QRectF SampleMarks::boundingRect() const
{
    return bounds_;
}

void SampleMarks::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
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
        std::vector<QPointF> centres(values_.size());
        for (std::size_t k = 0; k < values_.size(); ++k)
            centres[k] = centre(k);
        painter->drawPoints(centres.data(), static_cast<int>(centres.size()));
    } else {
        painter->setPen(Qt::NoPen);
        painter->setBrush(color_);
        for (std::size_t k = 0; k < values_.size(); ++k)
            painter->drawEllipse(centre(k), radius_, radius_);
    }
    painter->restore();
}

void SampleMarks::paintStamps(QPainter& painter) const
{
    const QPointF shift = painter.transform().map(QPointF(0, 0));
    const double half = stamp_.width() / 2.0;
    const QRect device(QPoint(0, 0), QSize(painter.device()->width(), painter.device()->height()));
    // Marks land on whole pixels here, and thousands of samples share a place:
    // each place gets one copy of the mark, which looks the same.
    std::vector<bool> taken(static_cast<std::size_t>(device.width())
                            * static_cast<std::size_t>(device.height()));
    painter.save();
    painter.resetTransform();
    for (std::size_t k = 0; k < values_.size(); ++k) {
        const QPointF c = centre(k) + shift;
        const QPoint at(static_cast<int>(std::lround(c.x() - half)),
                        static_cast<int>(std::lround(c.y() - half)));
        if (device.contains(at)) {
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
