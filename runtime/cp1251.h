// Code page Windows-1251, the encoding of every line written to a file
// channel, and the UTF-8 checks that the conversion and messages need.
#pragma once

#include <string>
#include <string_view>

namespace decayfit {

// UTF-8 to Windows-1251; a character the code page lacks, and every
// malformed sequence, becomes "?".
std::string utf8ToCp1251(std::string_view utf8);
// The same, appended to `out`.
void appendCp1251(std::string& out, std::string_view utf8);

// Length of the well-formed UTF-8 sequence at the start of `bytes`, or 0.
std::size_t utf8SequenceLength(std::string_view bytes);

}  // namespace decayfit
