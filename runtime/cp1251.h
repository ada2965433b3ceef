// Code page Windows-1251, the encoding of every line written to a file
// channel, and the UTF-8 checks that the conversion and messages need.
#pragma once

#include <string>
#include <string_view>

namespace decayfit {

// UTF-8 to Windows-1251, appended to `out`; a character the code page
// lacks, and every malformed sequence, becomes "?".
void appendCp1251(std::string& out, std::string_view utf8);

// The well-formed UTF-8 sequence at the start of `bytes`: its length (0 when
// there is none: malformed, overlong, a surrogate, cut short) and its code point.
struct Utf8Character {
    std::size_t length = 0;
    char32_t codePoint = 0;
};
Utf8Character decodeUtf8(std::string_view bytes);

}  // namespace decayfit
