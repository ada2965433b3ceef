/*
 * Paints either the chart of a fit or a sentence saying why there is none. showPlot and
 * showNothing replace that state and drop the cached picture, and the next paint draws the chart
 * again from what is then held.
 */
#include "ui/measurements/chart_view.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include "plot/decay_chart.h"

namespace decayfit {

ChartView::ChartView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("graph"));
    setAccessibleName(QStringLiteral("График"));
    setAccessibleDescription(QStringLiteral(
        "Отсчёты на логарифмической шкале интенсивности с погрешностями, подогнанные законы с "
        "легендой и под ними остатки; тот же график, что рисует --plot"));
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Tells Qt not to clear the background first; in return paintEvent must cover every pixel,
    // which its white fill does.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// Defined here, where DecayChart is a complete type: the header only declares it, and unique_ptr
// needs the whole type to delete it.
ChartView::~ChartView() = default;

void ChartView::showPlot(const DecayPlot& plot)
{
    plot_ = plot;
    // Made from the view's own copy, so that the chart does not depend on how long the caller's
    // plot lives.
    chart_ = std::make_unique<DecayChart>(*plot_);
    nothing_.clear();
    drawn_ = QPixmap();
    update();
}

void ChartView::showNothing(const QString& why)
{
    plot_.reset();
    chart_.reset();
    nothing_ = why;
    drawn_ = QPixmap();
    update();
}

void ChartView::showAsIn(const ChartView& other)
{
    if (other.plot_)
        showPlot(*other.plot_);
    else
        showNothing(other.nothing_);
}

void ChartView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit enlargeRequested();
        return;
    }
    // The base class leaves other keys unaccepted, so they go on to the parent widget.
    QWidget::keyPressEvent(event);
}

void ChartView::mouseDoubleClickEvent(QMouseEvent*)
{
    emit enlargeRequested();
}

QSize ChartView::sizeHint() const
{
    return DecayChart::size / 2;
}

QSize ChartView::minimumSizeHint() const
{
    return DecayChart::size / 6;
}

void ChartView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A null picture is the sign for paintEvent to draw the chart at the new size.
    drawn_ = QPixmap();
}

void ChartView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (chart_) {
        // Drawn once for each size and result: repaints only copy it.
        if (drawn_.isNull()) {
            const qreal ratio = devicePixelRatioF();
            // The picture is made in device pixels and then told its ratio, so that it stays sharp
            // while the painter works in widget coordinates: a widget 600 wide at ratio 2 gets a
            // picture 1200 wide, still painted as 600.
            drawn_ = QPixmap(size() * ratio);
            drawn_.setDevicePixelRatio(ratio);
            drawn_.fill(Qt::white);
            QPainter chartPainter(&drawn_);
            chartPainter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
            // Its proportions kept, in the middle of the room it has.
            QRectF target(QPointF(0, 0),
                          QSizeF(DecayChart::size).scaled(size(), Qt::KeepAspectRatio));
            target.moveCenter(QRectF(rect()).center());
            chart_->render(chartPainter, target);
        }
        painter.drawPixmap(0, 0, drawn_);
    } else {
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(rect().adjusted(12, 12, -12, -12), Qt::AlignCenter | Qt::TextWordWrap,
                         nothing_);
    }
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = rect().adjusted(1, 1, -1, -1);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

}  // namespace decayfit
