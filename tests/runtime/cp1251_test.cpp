// Code page Windows-1251, checked against the C library's iconv as an
// independent table of the code page.
#include <gtest/gtest.h>

#include <iconv.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/cp1251.h"

namespace decayfit {
namespace {

// Checks appendCp1251 against iconv in both directions, and decodeUtf8 against tables of
// sequences. Bytes 0 to 255 go through iconv to UTF-8 and back through appendCp1251, then code
// points spelled by utf8Of go through both converters, and the results must be equal. Converter
// owns one iconv descriptor for one direction and cannot be copied, so the descriptor is closed
// once; a test asserts ok() before it converts. Malformed UTF-8 is judged by fixed rules instead:
// question marks in its place and intact neighbours. utf8ToCp1251 starts from an empty string, and
// the last test appends to a filled one.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter()
    {
        if (ok())
            iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // iconv_open reports failure as (iconv_t)-1, not as null. The destructor relies on this test
    // too, since iconv_close must not get that value.
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // The whole input converted, or nothing when iconv refuses any of it.
    std::optional<std::string> operator()(const std::string& input)
    {
        // With null buffers iconv returns to its initial state, so nothing is left over from an
        // earlier input that it refused halfway.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        // iconv takes a pointer to non-const characters and moves it forward, so it works on a
        // copy and the caller's string stays as it was.
        std::string in = input;
        char* inPtr = in.data();
        std::size_t inLeft = in.size();
        // Room enough that -1 means refused input and not a full buffer: one CP1251 byte gives at
        // most three bytes of UTF-8 and has 12 here.
        std::string out(4 * input.size() + 8, '\0');
        char* outPtr = out.data();
        std::size_t outLeft = out.size();
        if (iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1))
            return std::nullopt;
        // outLeft is the unused room. One byte that becomes a two-byte letter starts with 12,
        // leaves 10, and the string shrinks to 2.
        out.resize(out.size() - outLeft);
        return out;
    }

private:
    iconv_t cd_;
};

std::string utf8ToCp1251(std::string_view utf8)
{
    std::string out;
    appendCp1251(out, utf8);
    return out;
}

// Plain UTF-8 encoding by size of the code point, with no check for surrogates or values above
// U+10FFFF, so callers must not pass them. For U+0451 the two-byte branch gives 0xC0 | 0x11 = 0xD1
// and 0x80 | 0x11 = 0x91.
std::string utf8Of(std::uint32_t cp)
{
    std::string out;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        // The top three bits, then three groups of six: U+1F600 gives F0 9F 98 80.
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

TEST(Cp1251, EveryAssignedByteIsWhatIconvMakesOfItsCharacter)
{
    Converter toUtf8("UTF-8", "CP1251");
    ASSERT_TRUE(toUtf8.ok()) << "the C library has no CP1251";
    int assigned = 0;
    // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
    // not end.
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<unsigned char>(b);
        // Built by count and character, so that byte 0 gives a string of length one and not an
        // empty one.
        const std::string single(1, static_cast<char>(byte));
        const std::optional<std::string> expected = toUtf8(single);
        if (!expected)
            continue;
        ++assigned;
        EXPECT_EQ(utf8ToCp1251(*expected), single) << "byte " << b;
    }
    // Without this count the test would also pass if iconv refused nearly every byte.
    EXPECT_EQ(assigned, 255);  // all but 0x98
}

TEST(Cp1251, EveryCharacterIsItsByteOrAQuestionMark)
{
    Converter toCp1251("CP1251", "UTF-8");
    ASSERT_TRUE(toCp1251.ok()) << "the C library has no CP1251";
    int mapped = 0;
    // Each code point up to U+FFFF, then from U+10000 on one in 97, which keeps the sweep of the
    // upper million to about 10,800 conversions.
    for (std::uint32_t cp = 0; cp <= 0x10FFFF; cp += cp < 0x10000 ? 1 : 97) {
        if (cp >= 0xD800 && cp <= 0xDFFF)
            continue;  // surrogates are no characters
        const std::string utf8 = utf8Of(cp);
        // iconv refuses a character that the code page lacks, and silently
        // drops a few (the tag characters): both are no byte of it.
        const std::optional<std::string> converted = toCp1251(utf8);
        const bool inCodePage = converted && !converted->empty();
        // An assertion, not an expectation: the first wrong character ends the sweep, where a
        // shifted table would otherwise report thousands.
        ASSERT_EQ(utf8ToCp1251(utf8), inCodePage ? *converted : "?") << "U+" << std::hex << cp;
        mapped += inCodePage ? 1 : 0;
    }
    // The same 255 as from the byte side, so the sweep has met one character for each assigned
    // byte.
    EXPECT_EQ(mapped, 255);
}

TEST(Cp1251, ReportTextsConvert)
{
    EXPECT_EQ(utf8ToCp1251("Yэ"), "Y\xFD");
    EXPECT_EQ(utf8ToCp1251("Yр"), "Y\xF0");
    EXPECT_EQ(utf8ToCp1251("АЯая Ёё"), "\xC0\xDF\xE0\xFF \xA8\xB8");
    EXPECT_EQ(utf8ToCp1251("№ €"), "\xB9 \x88");
    EXPECT_EQ(utf8ToCp1251(""), "");
    // The length is given because a zero byte would end a plain literal after "a". A zero byte
    // inside the text is a character like others and must not cut the output.
    EXPECT_EQ(utf8ToCp1251(std::string("a\0b", 3)), std::string("a\0b", 3));
}

TEST(Cp1251, CharactersTheCodePageLacksBecomeQuestionMarks)
{
    EXPECT_EQ(utf8ToCp1251("ü"), "?");
    EXPECT_EQ(utf8ToCp1251("αβ"), "??");
    EXPECT_EQ(utf8ToCp1251("漢字"), "??");
    EXPECT_EQ(utf8ToCp1251("x😀y"), "x?y");  // four bytes, one character
    // The first letter is the Greek omega, which the code page lacks; the two after "=" are
    // Cyrillic and have bytes.
    EXPECT_EQ(utf8ToCp1251("Ω=Ом"), "?=\xCE\xEC");
}

// The name also becomes part of the test's name, so it must be unique in the list and made of
// letters and digits.
struct Malformed {
    const char* name;
    std::string bytes;  // between "<" and ">"
};

void PrintTo(const Malformed& m, std::ostream* os)
{
    *os << m.name;
}

class Cp1251Malformed : public ::testing::TestWithParam<Malformed> {};

TEST_P(Cp1251Malformed, BecomesQuestionMarksOnly)
{
    // Every malformed sequence gives at least one "?" and nothing else: never
    // a control character or a letter that the bytes seem to encode.
    const std::string out = utf8ToCp1251("<" + GetParam().bytes + ">");
    // "<?>" is the shortest right answer. The assertion also guards the substr below, whose size()
    // - 2 would wrap around for a shorter string.
    ASSERT_GE(out.size(), 3U);
    EXPECT_EQ(out.front(), '<');
    EXPECT_EQ(out.back(), '>');
    const std::string middle = out.substr(1, out.size() - 2);
    EXPECT_EQ(middle.find_first_not_of('?'), std::string::npos)
        << "gave " << ::testing::PrintToString(middle);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, Cp1251Malformed,
    ::testing::Values(Malformed{"LoneContinuation", "\x80"}, Malformed{"TwoContinuations", "\x80\xBF"},
                      Malformed{"TruncatedTwoByte", "\xD0"}, Malformed{"TruncatedThreeByte", "\xE2\x82"},
                      Malformed{"ByteFF", "\xFF"}, Malformed{"ByteFE", "\xFE"},
                      Malformed{"OverlongNul", "\xC0\x80"}, Malformed{"OverlongA", "\xC1\x81"},
                      Malformed{"OverlongSlashThreeBytes", "\xE0\x80\xAF"},
                      Malformed{"OverlongNulFourBytes", "\xF0\x80\x80\x80"},
                      Malformed{"OverlongCyrillicA", "\xE0\x90\x90"},
                      Malformed{"Surrogate", "\xED\xA0\x80"},
                      Malformed{"BeyondUnicode", "\xF4\x90\x80\x80"},
                      Malformed{"FiveByteForm", "\xF8\x88\x80\x80\x80"}),
    [](const ::testing::TestParamInfo<Malformed>& info) { return std::string(info.param.name); });

TEST(Cp1251, MalformedBytesDoNotSwallowWhatFollows)
{
    // The literal is split because "A" is a hexadecimal digit and would be taken into the escape.
    // The lead byte lacks its continuation and gives "?", while "A" must come through.
    EXPECT_EQ(utf8ToCp1251("\xD0" "A"), "?A");
    EXPECT_EQ(utf8ToCp1251("\xD0\xD0\xB0"), "?\xE0");  // a lead byte, then "а"
    EXPECT_EQ(utf8ToCp1251("я\xD1"), "\xFF?");
    // How many question marks the two bytes of a cut-off sequence give is left open, so the end
    // and the rest are checked apart.
    const std::string out = utf8ToCp1251("\xE2\x82" "Yэ");
    ASSERT_GE(out.size(), 3U);
    EXPECT_EQ(out.substr(out.size() - 2), "Y\xFD");
    EXPECT_EQ(out.substr(0, out.size() - 2).find_first_not_of('?'), std::string::npos);
}

struct Sequence {
    std::string bytes;
    std::size_t length;  // of the well-formed sequence at the start, 0 for none
};

void PrintTo(const Sequence& s, std::ostream* os)
{
    *os << ::testing::PrintToString(s.bytes);
}

class Utf8Sequence : public ::testing::TestWithParam<Sequence> {};

// For a malformed start just the length 0 is checked, and nothing is asked of the code point.
TEST_P(Utf8Sequence, IsTheWellFormedSequenceAtTheStart)
{
    const Utf8Character character = decodeUtf8(GetParam().bytes);
    EXPECT_EQ(character.length, GetParam().length);
    // Its code point written out again is the sequence.
    if (character.length > 0) {
        // Well-formed UTF-8 has one spelling for each code point, so writing it out again proves
        // the decoded value without a table of code points.
        EXPECT_EQ(utf8Of(character.codePoint), GetParam().bytes.substr(0, character.length));
    }
}

// Many cases stand in pairs on either side of a limit: E0 A0 80 is U+0800, the first to need three
// bytes, while E0 9F BF would be U+07FF in overlong form.
INSTANTIATE_TEST_SUITE_P(
    Sequences, Utf8Sequence,
    ::testing::Values(Sequence{"", 0}, Sequence{"A", 1}, Sequence{"Ab", 1}, Sequence{"\x7F", 1},
                      Sequence{"я", 2}, Sequence{"яя", 2}, Sequence{"\xC2\x80", 2},
                      Sequence{"\xDF\xBF", 2}, Sequence{"€", 3}, Sequence{"\xE0\xA0\x80", 3},
                      Sequence{"\xEF\xBF\xBF", 3}, Sequence{"\xED\x9F\xBF", 3},
                      Sequence{"😀", 4}, Sequence{"\xF0\x90\x80\x80", 4},
                      Sequence{"\xF4\x8F\xBF\xBF", 4},
                      // Malformed: continuation bytes, overlong forms, surrogates,
                      // beyond U+10FFFF, truncated, broken.
                      Sequence{"\x80", 0}, Sequence{"\xBF", 0}, Sequence{"\xC0\x80", 0},
                      Sequence{"\xC1\xBF", 0}, Sequence{"\xE0\x9F\xBF", 0},
                      Sequence{"\xF0\x8F\xBF\xBF", 0}, Sequence{"\xED\xA0\x80", 0},
                      Sequence{"\xED\xBF\xBF", 0}, Sequence{"\xF4\x90\x80\x80", 0},
                      Sequence{"\xF5\x80\x80\x80", 0}, Sequence{"\xFF", 0}, Sequence{"\xD0", 0},
                      Sequence{"\xE2\x82", 0}, Sequence{"\xD0" "A", 0},
                      Sequence{"\xE2\x82" "A", 0}));

TEST(Cp1251, AppendKeepsWhatStandsBefore)
{
    std::string out = "Y";
    appendCp1251(out, "э");
    appendCp1251(out, "");
    appendCp1251(out, " Yр\xFF");
    EXPECT_EQ(out, "Y\xFD Y\xF0?");
}

}  // namespace
}  // namespace decayfit
