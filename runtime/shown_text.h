// How bytes from outside the program show in a message, a heading or an
// output field: file names and the items of sample files, escaped where a
// terminal or a reader would not see them as they are.
#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

namespace decayfit {

// Printable ASCII and visible UTF-8 as they are; invisible characters (C1
// controls, format characters, blanks other than the space) as \uXXXX or
// \UXXXXXXXX; control bytes, DEL and every byte of no well-formed character
// as \xHH. The result is valid UTF-8 and holds no control character.
// At most `widthLimit` characters are shown, an escape counted as its own
// length; `bytesShown`, when given, receives how many bytes went in.
std::string shownText(std::string_view bytes,
                      std::size_t widthLimit = std::numeric_limits<std::size_t>::max(),
                      std::size_t* bytesShown = nullptr);

// Characters of a sample file's item that a message quotes.
inline constexpr std::size_t itemShownLimit = 40;

// An item of a sample file as a message shows it: shownText cut to
// itemShownLimit characters, with "…" where it is shown in part (or `cut`
// says that bytes of it were not kept).
std::string shownItem(std::string_view bytes, bool cut);

}  // namespace decayfit
