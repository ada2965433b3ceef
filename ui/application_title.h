// The program's name, the title of its message boxes.
#pragma once

namespace decayfit {

inline constexpr char applicationTitle[] = "Период полураспада";

}  // namespace decayfit
