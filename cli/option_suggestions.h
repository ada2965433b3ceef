// The mistakes people make in options, worked out so that messages can name
// them: a misspelled name and the nearest known one, and a dash copied from
// typeset text (an en dash, an em dash, a minus sign) where a hyphen belongs.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace decayfit {

// The edit distance of two texts, byte by byte, a swap of two neighbours
// counting one (optimal string alignment).
std::size_t editDistance(std::string_view a, std::string_view b);

// The index of the one of `names` that `given` most likely misspells: the
// nearest by edit distance, where it is near enough for a slip of the
// fingers (the first of those as near), or else the only name that `given`
// begins. Nothing otherwise.
std::optional<std::size_t> nearestName(std::string_view given,
                                       std::span<const std::string_view> names);

// An argument that begins with dashes of which one at least is no hyphen
// (U+2013, U+2014, U+2212, once or twice, or beside a hyphen): the dashes
// and what follows them. Nothing for any other argument.
struct TypesetDashes {
    std::string_view dashes;  // as given
    std::string_view rest;    // the name after them, with any "=value"
};
std::optional<TypesetDashes> typesetDashes(std::string_view argument);

}  // namespace decayfit
