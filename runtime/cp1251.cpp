/*
 * Converts UTF-8 text to Windows-1251 bytes appended to the caller's string. Runs of ASCII are
 * copied whole; at the first other byte the decoder reports one sequence, and its length decides
 * whether the input advances by a whole character or by a single bad byte. The decoded code point
 * then becomes one byte, by arithmetic or by a table search. Malformed input is never an error
 * here, and nothing is remembered between calls.
 */
#include "runtime/cp1251.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace decayfit {

namespace {

// Unicode code points of the bytes 0x80..0xFF; 0 marks the unassigned 0x98.
// clang-format off
constexpr std::array<char16_t, 128> upperHalf{
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};
// clang-format on

char toByte(std::uint32_t cp)
{
    if (cp < 0x80)
        return static_cast<char>(cp);
    if (cp >= 0x0410 && cp <= 0x044F)  // А..я, the common case
        return static_cast<char>(0xC0 + (cp - 0x0410));
    // The position in the table is the byte less 0x80: U+2116 stands at index 57 and gives 0xB9.
    for (std::size_t i = 0; i < upperHalf.size(); ++i)
        if (upperHalf[i] != 0 && upperHalf[i] == cp)
            return static_cast<char>(0x80 + i);
    return '?';
}

}  // namespace

Utf8Character decodeUtf8(std::string_view bytes)
{
    if (bytes.empty())
        return {};
    const auto b0 = static_cast<unsigned char>(bytes[0]);
    if (b0 < 0x80)
        return {1, b0};
    std::size_t length = 0;
    std::uint32_t cp = 0;
    // The low bits of the lead byte start the code point. Two-byte leads begin at C2, so their
    // result is at least 0x80 and needs no overlong test below.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
        cp = b0 & 0x1FU;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        cp = b0 & 0x0FU;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        cp = b0 & 0x07U;
    } else {
        return {};  // a continuation byte, an overlong lead (C0, C1) or F5..FF
    }
    if (bytes.size() < length)
        return {};
    for (std::size_t k = 1; k < length; ++k) {
        const auto b = static_cast<unsigned char>(bytes[k]);
        if ((b & 0xC0) != 0x80)
            return {};
        // Each continuation byte adds six bits: D0 96 starts as 0x10 and gives (0x10 << 6) | 0x16
        // = 0x416.
        cp = (cp << 6) | (b & 0x3FU);
    }
    // Overlong forms, surrogates and code points beyond Unicode are malformed.
    if ((length == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)))
        || (length == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
        return {};
    return {length, static_cast<char32_t>(cp)};
}

void appendCp1251(std::string& out, std::string_view utf8)
{
    std::size_t i = 0;
    while (i < utf8.size()) {
        // Runs of ASCII, the bulk of every report line, are found eight bytes
        // at a time and copied at once.
        std::size_t ascii = i;
        for (std::uint64_t word = 0; ascii + sizeof word <= utf8.size(); ascii += sizeof word) {
            std::memcpy(&word, utf8.data() + ascii, sizeof word);
            // The mask takes the top bit of all eight bytes, so byte order does not matter. A hit
            // leaves `ascii` at the start of the block; the bytewise loop then finds the exact
            // place, and also covers a tail shorter than eight.
            if ((word & 0x8080808080808080ULL) != 0)
                break;
        }
        while (ascii < utf8.size() && static_cast<unsigned char>(utf8[ascii]) < 0x80)
            ++ascii;
        out.append(utf8.data() + i, ascii - i);
        i = ascii;
        if (i == utf8.size())
            break;
        const Utf8Character character = decodeUtf8(utf8.substr(i));
        if (character.length == 0) {
            // Just one byte is skipped, so a good character right after a bad byte survives. A
            // cut-short E2 84 at the end gives two question marks.
            out += '?';
            ++i;
            continue;
        }
        out += toByte(character.codePoint);
        i += character.length;
    }
}

}  // namespace decayfit
