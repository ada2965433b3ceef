// Gives every line of a list view the size of its widest line, so that a view
// with uniform item sizes scrolls sideways as far as its widest line reaches.
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QString>
#include <QStyledItemDelegate>
#include <array>

class QListView;

namespace decayfit {

// With uniform item sizes a QListView asks one line (Qt takes the last) for
// the size of all; the last line of a run is empty, so the view's horizontal
// extent ended short of every table row. This delegate answers the same size
// for every line, that of the widest: lines are measured once, as they come.
class WidestLineDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    // Becomes the view's delegate, a child of it, and watches its model.
    explicit WidestLineDelegate(QListView& view);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    void forgetWidths() const;
    void measureNewLines(const QFont& font) const;
    qreal lineWidth(const QString& line, const QFontMetricsF& metrics) const;

    QListView& view_;
    // What the lines measured so far come to, in the font they were measured in.
    mutable QFont font_;
    mutable int measuredRows_ = 0;
    mutable QString widest_;
    mutable qreal widestWidth_ = 0;
    // Advances of the characters below U+0500 (Latin, Greek, Cyrillic) in that
    // font, < 0 until needed: a line is the sum of its characters' advances.
    mutable std::array<qreal, 0x500> advances_{};
};

}  // namespace decayfit
