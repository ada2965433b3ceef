// The style of a menu bar whose items are plain commands: the item under the
// pointer or the keyboard's focus is drawn highlighted, as an open menu is.
#pragma once

#include <QProxyStyle>

namespace decayfit {

// Fusion, and other styles like it, highlight a bar item only while its
// drop-down is open (selected and sunken); an item without a drop-down never
// is, so hovering it or moving to it with the keys showed nothing. This style
// draws every selected item as an open one, on top of the application's style.
class MenuBarStyle : public QProxyStyle {
    Q_OBJECT

public:
    // A fresh instance of the application's style is the base; the proxy
    // owns it.
    MenuBarStyle();

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
};

}  // namespace decayfit
