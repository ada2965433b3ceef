#include "fit/report.h"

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

// The field writer, in line in writeRow, so that the table's constant
// formats fold into each of its four calls.
inline char* putField(char* at, float value, FieldFormat format)
{
    static constexpr std::array<std::uint64_t, 5> powersOfTen{1, 10, 100, 1000, 10000};
    const std::size_t decimals = std::min<std::size_t>(format.decimals, 4);
    const double magnitude = std::fabs(static_cast<double>(value));
    // A single times 10^4 at most is exact in a double, and so is the sum
    // with 0.5 below 2^52: truncating rounds half away from zero. From 2^63
    // on, a single is a whole number whose digits come from to_chars.
    const double scaled = magnitude * static_cast<double>(powersOfTen[decimals]);
    char integer[48];
    char* integerEnd = integer;
    std::uint64_t fraction = 0;
    bool zero = false;
    if (scaled < 9223372036854775808.0) {
        // NOLINTNEXTLINE(bugprone-incorrect-roundings): exact here, see above
        const auto rounded = static_cast<std::uint64_t>(scaled + 0.5);
        zero = rounded == 0;
        fraction = rounded % powersOfTen[decimals];
        integerEnd =
            std::to_chars(integer, integer + sizeof integer, rounded / powersOfTen[decimals]).ptr;
    } else {
        integerEnd =
            std::to_chars(integer, integer + sizeof integer, magnitude, std::chars_format::fixed, 0)
                .ptr;
    }
    auto count = static_cast<std::size_t>(integerEnd - integer);
    if (count == 1 && integer[0] == '0')
        count = 0;  // the zeros in front stand for it
    const std::size_t shown = std::max<std::size_t>({count, format.digits, 1});

    at = blanks(at, format.leadBlanks);
    if (value < 0 && !zero)
        *at++ = '-';
    at = std::fill_n(at, shown - count, '0');
    at = std::copy_n(integer, count, at);
    if (decimals > 0) {
        *at++ = '.';
        for (std::size_t d = decimals; d-- > 0;) {
            at[d] = static_cast<char>('0' + fraction % 10);
            fraction /= 10;
        }
        at += decimals;
    }
    return blanks(at, format.trailBlanks);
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

void ListText::reserve(std::size_t rows)
{
    text_.reserve(text_.size() + headLength + rows * (usualRowLength + 1));
    rows_.reserve(rows_.size() + rows);
}

void ListText::append(std::string_view line)
{
    text_ += line;
    text_ += '\n';
}

void ListText::appendRow(const ReportRow& row, std::string_view text)
{
    rows_.push_back({row, text_.size(), text.size()});
    text_ += text;
    text_ += '\n';
}

}  // namespace decayfit
