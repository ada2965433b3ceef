#include "runtime/shown_text.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "runtime/cp1251.h"

namespace decayfit {

namespace {

// Characters that a message would show as nothing, or as a blank that is
// not one: format characters, blanks other than the space, separators of
// lines and paragraphs, C1 controls, variation selectors and fillers.
bool isInvisible(char32_t cp)
{
    struct Range {
        char32_t first;
        char32_t last;
    };
    static constexpr Range ranges[] = {
        {0x0080, 0x00A0},   {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x0600, 0x0605},
        {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},   {0x0890, 0x0891},
        {0x08E2, 0x08E2},   {0x115F, 0x1160},   {0x1680, 0x1680},   {0x180B, 0x180F},
        {0x2000, 0x200F},   {0x2028, 0x202F},   {0x205F, 0x206F},   {0x2800, 0x2800},
        {0x3000, 0x3000},   {0x3164, 0x3164},   {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},
        {0xFFA0, 0xFFA0},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
        {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
    };
    return std::any_of(std::begin(ranges), std::end(ranges),
                       [cp](const Range& r) { return cp >= r.first && cp <= r.last; });
}

}  // namespace

std::string shownText(std::string_view bytes, std::size_t widthLimit, std::size_t* bytesShown)
{
    std::string shown;
    std::size_t i = 0;
    // Counted in shown characters, an escape as its own: a text never grows
    // wider than the limit, whatever the bytes.
    for (std::size_t width = 0; i < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        const Utf8Character character =
            byte >= 0x80 ? decodeUtf8(bytes.substr(i)) : Utf8Character{1, byte};
        std::array<char, 16> escape{};
        // A control byte, or one of no well-formed character: its value.
        if (character.length == 0 || (character.length == 1 && (byte < 0x20 || byte == 0x7F))) {
            std::snprintf(escape.data(), escape.size(), "\\x%02X", byte);
        } else if (character.length > 1 && isInvisible(character.codePoint)) {
            std::snprintf(escape.data(), escape.size(),
                          character.codePoint > 0xFFFF ? "\\U%08X" : "\\u%04X",
                          static_cast<unsigned>(character.codePoint));
        }
        const std::size_t escapeLength = std::strlen(escape.data());
        const std::size_t cost = escapeLength > 0 ? escapeLength : 1;
        if (width + cost > widthLimit)
            break;
        width += cost;
        if (escapeLength > 0)
            shown.append(escape.data(), escapeLength);
        else
            shown.append(bytes.substr(i, character.length));
        i += std::max<std::size_t>(character.length, 1);
    }
    if (bytesShown)
        *bytesShown = i;
    return shown;
}

std::string shownItem(std::string_view bytes, bool cut)
{
    std::size_t used = 0;
    std::string shown = shownText(bytes, itemShownLimit, &used);
    if (cut || used < bytes.size())
        shown += "…";
    return shown;
}

}  // namespace decayfit
