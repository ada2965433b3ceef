// The user guide (docs/guide.ru.md, built into the module), shown in a
// window of its own, as F1 opens it.
#pragma once

class QWidget;

namespace decayfit {

// Shows the guide beside `window`: one guide window, raised again when open.
void showGuide(QWidget* window);

}  // namespace decayfit
