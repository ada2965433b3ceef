// The window's layout is designed in twips (1/1440 inch, 15 to a pixel at
// 96 dpi); TwipsScale turns it into pixels at a screen's logical dpi.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QtMath>

namespace decayfit {

class TwipsScale {
public:
    constexpr TwipsScale(qreal dpiX, qreal dpiY) : dpiX_(dpiX), dpiY_(dpiY) {}

    int x(int twips) const { return qRound(twips * dpiX_ / twipsPerInch); }
    int y(int twips) const { return qRound(twips * dpiY_ / twipsPerInch); }
    QPoint point(QPoint twips) const { return {x(twips.x()), y(twips.y())}; }
    QSize size(QSize twips) const { return {x(twips.width()), y(twips.height())}; }
    // Both edges are rounded, not the size: edges that meet in twips meet in
    // pixels, and margins keep their proportion.
    QRect rect(QRect twips) const
    {
        const QPoint topLeft = point(twips.topLeft());
        const QPoint end(x(twips.x() + twips.width()), y(twips.y() + twips.height()));
        return {topLeft, QSize(end.x() - topLeft.x(), end.y() - topLeft.y())};
    }

private:
    static constexpr qreal twipsPerInch = 1440;
    qreal dpiX_;
    qreal dpiY_;
};

}  // namespace decayfit
