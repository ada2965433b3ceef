// Reads the text of one numeric item of a sample file, a character at a
// time, into a compact exact form, so that an item of any length needs only
// bounded memory and still converts with correct rounding.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace decayfit {

class NumberItem {
public:
    // Feeds the next character of the item.
    void add(char c);

    // False unless the characters fed so far form a decimal number:
    // [+|-] digits [. digits] [(e|E) [+|-] digits], with a digit in the mantissa.
    bool valid() const;
    // True once the characters fed so far can no longer start a number.
    bool failed() const noexcept { return state_ == State::Bad; }

    // The value rounded to single; nullopt when it lies beyond the single
    // range. Values too small for single become a subnormal or a signed 0.
    std::optional<float> toSingle() const;
    // The value rounded to double, the same way; nullopt beyond the double range.
    std::optional<double> toDouble() const;

    // Whether the value is a whole number, in any notation: "2.0" and "1e3"
    // are, "20000000.5" is not.
    bool isWhole() const;

    // The value if it is a whole number in -32768..32767.
    std::optional<std::int16_t> toInteger16() const;

private:
    enum class State { Start, Sign, Integer, Fraction, ExponentMark, ExponentSign, Exponent, Bad };
    static constexpr std::size_t maxDigits = 800;  // more than any double needs to round right

    void addDigit(int digit, bool inFraction);
    template <typename Real>
    std::optional<Real> rounded(int largestOrder, int smallestOrder) const;
    // Decimal exponent of the value: digits_ * 10^scale().
    long long scale() const;
    // Number of digits before the decimal point of |value| (may be <= 0).
    long long order() const;

    State state_ = State::Start;
    bool negative_ = false;
    bool mantissaDigit_ = false;
    std::string digits_;            // significant digits, no leading zeros
    long long droppedInteger_ = 0;  // integer digits beyond maxDigits
    long long fractionKept_ = 0;    // fraction digits in digits_ (and leading zeros skipped)
    bool sticky_ = false;           // a non-zero digit beyond maxDigits
    bool exponentNegative_ = false;
    long long exponent_ = 0;
};

}  // namespace decayfit
