// Number to text, pattern formatting and concatenation of the run time: the
// texts of the report's I0 and T lines and of its table fields.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace decayfit {

// A blank (or "-" when negative), then the value to seven significant digits
// without trailing zeros; exponent form ("1.5E-05") where %g would use it.
std::string numberToText(float v);
// The same for a double, to fifteen significant digits.
std::string numberToText(double v);

// Formats v by a pattern: "0" is a digit always shown, "." the decimal point,
// any other character is copied. The value is rounded to as many decimals as
// zeros follow ".", halfway cases away from zero; integer digits beyond the
// pattern's zeros widen the field, and "-" stands directly before the first
// digit. A value that rounds to zero shows no sign.
std::string patternFormat(double v, std::string_view pattern);
// The same, appended to `out`.
void appendPatternFormat(std::string& out, double v, std::string_view pattern);

// A pattern read once, for formatting many values by it. The pattern's
// characters must outlive it.
class NumberPattern {
public:
    explicit NumberPattern(std::string_view pattern);
    void append(std::string& out, double v) const;

    // Room that writeSingle() needs: the field of any single and the slack
    // of its block copies.
    static constexpr std::size_t maxSingleField = 256;
    // Writes the field of a single at `at` (room for maxSingleField
    // characters, patterns of up to 64 characters) and returns its end.
    char* writeSingle(char* at, float value) const;

private:
    void appendGeneral(std::string& out, double v) const;

    std::string_view pattern_;
    std::string_view prefix_;  // literals before the first zero or the point
    std::string_view suffix_;  // literals after the last zero or the point
    std::size_t point_ = std::string_view::npos;
    std::size_t integerZeros_ = 0;
    std::size_t fractionZeros_ = 0;
    bool simple_ = false;  // literals, zeros, point, zeros, literals
    static constexpr std::size_t blockSize = 32;
    std::array<char, blockSize> prefixBlock_{};  // prefix_ and suffix_ padded to whole blocks
    std::array<char, blockSize> suffixBlock_{};
};

std::string concatenate(std::string_view first, std::string_view second);

}  // namespace decayfit
