// The window's icon: the desktop's icon theme (hicolor included) at every
// size installed there, else the set built into the program.
#pragma once

#include <QIcon>

namespace decayfit {

QIcon windowIcon();

}  // namespace decayfit
