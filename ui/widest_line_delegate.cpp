#include "ui/widest_line_delegate.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QListView>
#include <QStyle>
#include <QtMath>

namespace decayfit {

namespace {

// Characters whose advance depends on their neighbours: combining marks.
bool combines(char16_t c)
{
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x0483 && c <= 0x0489);
}

}  // namespace

WidestLineDelegate::WidestLineDelegate(QListView& view) : QStyledItemDelegate(&view), view_(view)
{
    forgetWidths();
    view.setItemDelegate(this);
    // Lines only ever come at the end of List1; anything else is measured anew.
    QAbstractItemModel* model = view.model();
    const auto forget = [this] { forgetWidths(); };
    connect(model, &QAbstractItemModel::rowsRemoved, this, forget);
    connect(model, &QAbstractItemModel::rowsMoved, this, forget);
    connect(model, &QAbstractItemModel::modelReset, this, forget);
    connect(model, &QAbstractItemModel::layoutChanged, this, forget);
    connect(model, &QAbstractItemModel::dataChanged, this, forget);
    connect(model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first) {
        if (first < measuredRows_)
            forgetWidths();
    });
}

QSize WidestLineDelegate::sizeHint(const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const
{
    measureNewLines(option.font);
    QStyleOptionViewItem shown = option;
    initStyleOption(&shown, index);
    shown.text = widest_;
    shown.features |= QStyleOptionViewItem::HasDisplay;
    const QWidget* widget = option.widget;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    QSize size = style->sizeFromContents(QStyle::CT_ItemViewItem, &shown, QSize(), widget);
    // The sum of advances leaves kerning out, which mostly narrows a line;
    // the larger of the two keeps every line inside the view's extent.
    const QFontMetricsF metrics(shown.font, view_.viewport());
    const int unkerned = qCeil(widestWidth_) - qCeil(metrics.horizontalAdvance(widest_));
    if (unkerned > 0)
        size.rwidth() += unkerned;
    return size;
}

void WidestLineDelegate::forgetWidths() const
{
    measuredRows_ = 0;
    widest_.clear();
    widestWidth_ = 0;
    advances_.fill(-1);
}

void WidestLineDelegate::measureNewLines(const QFont& font) const
{
    if (font != font_) {
        forgetWidths();
        font_ = font;
    }
    const QFontMetricsF metrics(font_, view_.viewport());
    const QAbstractItemModel* model = view_.model();
    const QModelIndex root = view_.rootIndex();
    const int column = view_.modelColumn();
    const int rows = model->rowCount(root);
    for (int row = measuredRows_; row < rows; ++row) {
        const QString line = model->index(row, column, root).data(Qt::DisplayRole).toString();
        const qreal width = lineWidth(line, metrics);
        if (width > widestWidth_) {
            widestWidth_ = width;
            widest_ = line;
        }
    }
    measuredRows_ = rows;
}

qreal WidestLineDelegate::lineWidth(const QString& line, const QFontMetricsF& metrics) const
{
    // A run's thousands of rows are too many to shape one by one (several
    // microseconds each); their characters' advances add up to the same.
    qreal width = 0;
    for (const QChar c : line) {
        const char16_t code = c.unicode();
        if (code >= advances_.size() || combines(code))
            return metrics.horizontalAdvance(line);
        qreal& advance = advances_[code];
        if (advance < 0)
            advance = metrics.horizontalAdvance(c);
        width += advance;
    }
    return width;
}

}  // namespace decayfit
