#include "fit/run/report.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "runtime/number_text.h"
#include "runtime/run_time_error.h"

namespace decayfit {

namespace {

constexpr std::string_view headingStart = "Вычисление коэффициентов для ";

// What the text of a run takes: its lines but for the rows, and rows whose
// fields hold at most five integer digits each, a counter up to 32767.
constexpr std::size_t headLength = 256;
constexpr std::size_t usualRowLength = 54;

// n blanks at `at`: the fields' few blanks as one block copy.
char* blanks(char* at, std::size_t n)
{
    static constexpr char block[] = "                                ";
    if (n <= sizeof block - 1) {
        std::memcpy(at, block, sizeof block - 1);
        return at + n;
    }
    return std::fill_n(at, n, ' ');
}

}  // namespace

std::string headingFor(Isotope isotope)
{
    // Latin letters in both: "Ba", and "P" for phosphorus.
    return concatenate(headingStart, isotope == Isotope::barium139 ? "139 Ba" : "32 P");
}

std::string headingFor(std::string_view sampleFileName)
{
    return concatenate(headingStart, inQuotes(sampleFileName));
}

std::string initialIntensityLine(float initialIntensity)
{
    return concatenate("I0 =", numberToText(initialIntensity));
}

std::string halfLifeLine(float halfLife)
{
    return concatenate("T  =", numberToText(halfLife));
}

namespace {

// A field of a value from 2^63 on (scaled by its decimals): a whole number
// whose digits come from to_chars. Apart, so that the usual field's code
// stays small.
[[gnu::noinline]] char* putLargeField(char* at, double magnitude, bool negative, FieldFormat format,
                                      std::size_t decimals)
{
    char integer[48];
    char* const integerEnd =
        std::to_chars(integer, integer + sizeof integer, magnitude, std::chars_format::fixed, 0)
            .ptr;
    const auto count = static_cast<std::size_t>(integerEnd - integer);
    at = blanks(at, format.leadBlanks);
    if (negative)
        *at++ = '-';
    if (count < format.digits)
        at = std::fill_n(at, format.digits - count, '0');
    at = std::copy(integer, integerEnd, at);
    if (decimals > 0) {
        *at++ = '.';
        at = std::fill_n(at, decimals, '0');
    }
    return blanks(at, format.trailBlanks);
}

// The field writer, in line in writeRow so that the table's constant formats
// fold into each of its four calls. The digits go from the right into a
// small buffer, a division by the constant 10 each: to_chars, its copies and
// the calls took half again as long, the largest part of a --fit run
// (bench/README.md).
[[gnu::always_inline]] inline char* putField(char* at, float value, FieldFormat format)
{
    static constexpr std::array<std::uint64_t, 5> powersOfTen{1, 10, 100, 1000, 10000};
    const std::size_t decimals = std::min<std::size_t>(format.decimals, 4);
    const double magnitude = std::fabs(static_cast<double>(value));
    // A single times 10^4 at most is exact in a double, and so is the sum
    // with 0.5 below 2^52: truncating rounds half away from zero.
    const double scaled = magnitude * static_cast<double>(powersOfTen[decimals]);
    if (!(scaled < 9223372036854775808.0))
        return putLargeField(at, magnitude, value < 0, format, decimals);
    // NOLINTNEXTLINE(bugprone-incorrect-roundings): exact here, see above
    auto rounded = static_cast<std::uint64_t>(scaled + 0.5);
    const bool negative = value < 0 && rounded != 0;
    // 2^63 has 19 digits; a point and four decimals: 24 characters, and as
    // many again so that they go out in one copy of a constant length.
    constexpr std::size_t longest = 24;
    char digits[2 * longest];
    char* const end = digits + longest;
    char* first = end;
    if (decimals > 0) {
        for (std::size_t d = 0; d < decimals; ++d, rounded /= 10)
            *--first = static_cast<char>('0' + rounded % 10);
        *--first = '.';
    }
    // The integer's digits two at a time.
    static constexpr char digitPairs[] = "00010203040506070809101112131415161718192021222324"
                                         "25262728293031323334353637383940414243444546474849"
                                         "50515253545556575859606162636465666768697071727374"
                                         "75767778798081828384858687888990919293949596979899";
    for (; rounded >= 10; rounded /= 100) {
        first -= 2;
        std::memcpy(first, digitPairs + 2 * (rounded % 100), 2);
    }
    if (rounded != 0)
        *--first = static_cast<char>('0' + rounded);
    // The integer part is at least `digits` long (at least 1), zeros in front.
    const auto integerDigits =
        static_cast<std::size_t>(end - first) - decimals - (decimals > 0 ? 1 : 0);
    const std::size_t shown = std::max<std::size_t>(format.digits, 1);
    at = blanks(at, format.leadBlanks);
    if (negative)
        *at++ = '-';
    for (std::size_t zeros = integerDigits; zeros < shown; ++zeros)
        *at++ = '0';
    // The copy's tail past the digits falls where the blanks go next.
    std::memcpy(at, first, longest);
    return blanks(at + (end - first), format.trailBlanks);
}

}  // namespace

char* writeField(char* at, float value, FieldFormat format)
{
    return putField(at, value, format);
}

char* writeRow(char* at, const ReportRow& row)
{
    at = putField(at, static_cast<float>(row.number), counterField);
    at = putField(at, row.time, timeField);
    at = putField(at, row.measured, intensityField);
    return putField(at, row.fitted, intensityField);
}

void CollectedReport::reserve(std::size_t rows)
{
    text_.reserve(text_.size() + headLength + rows * (usualRowLength + 1));
    rows_.reserve(rows_.size() + rows);
}

void CollectedReport::append(std::string_view line)
{
    text_ += line;
    text_ += '\n';
}

void CollectedReport::appendRow(const ReportRow& row, std::string_view text)
{
    rows_.push_back({row, text_.size(), text.size()});
    text_ += text;
    text_ += '\n';
}

}  // namespace decayfit
