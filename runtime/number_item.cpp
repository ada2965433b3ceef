/*
 * Reduces a number's characters to at most 800 significant digits, a decimal exponent and a flag
 * for a lost non-zero tail, and converts from that form. add() is a state machine in which a bad
 * character is final. The conversions don't look at the syntax, so valid() has to be asked first:
 * an item without digits converts to 0. scale() and order() place the decimal point for all of
 * them.
 */
#include "runtime/number_item.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace decayfit {

namespace {
constexpr long long exponentCap = 1'000'000'000LL;  // far beyond any range, still no overflow
}

// Keeps the value equal to digits_ * 10^scale(), but for a dropped tail. In "0.050" the first zero
// leaves no trace, the second only counts as a fraction digit, then "50" is stored: fractionKept_
// is 3, the scale -3.
void NumberItem::addDigit(int digit, bool inFraction)
{
    mantissaDigit_ = true;
    if (digits_.empty() && digit == 0) {
        if (inFraction)
            ++fractionKept_;  // a leading zero after the point still shifts the value
        return;
    }
    if (digits_.size() < maxDigits) {
        digits_ += static_cast<char>('0' + digit);
        if (inFraction)
            ++fractionKept_;
    } else {
        // A dropped integer digit still makes the value ten times larger; a dropped fraction digit
        // doesn't move the point, so it isn't counted.
        if (!inFraction)
            ++droppedInteger_;
        if (digit != 0)
            sticky_ = true;
    }
}

void NumberItem::add(char c)
{
    const bool digit = c >= '0' && c <= '9';
    const bool exponentMark = c == 'e' || c == 'E';
    switch (state_) {
    case State::Start:
        if (c == '+' || c == '-') {
            negative_ = c == '-';
            state_ = State::Sign;
            return;
        }
        [[fallthrough]];
    case State::Sign:
    case State::Integer:
        if (digit) {
            addDigit(c - '0', false);
            state_ = State::Integer;
        } else if (c == '.') {
            // Both "5." and ".5" are accepted; a lone "." gets this far too, but valid() refuses
            // it for want of a digit.
            state_ = State::Fraction;
        } else if (exponentMark && state_ == State::Integer) {
            state_ = State::ExponentMark;
        } else {
            state_ = State::Bad;
        }
        return;
    case State::Fraction:
        if (digit)
            addDigit(c - '0', true);
        else if (exponentMark && mantissaDigit_)
            state_ = State::ExponentMark;
        else
            state_ = State::Bad;
        return;
    case State::ExponentMark:
        if (c == '+' || c == '-') {
            exponentNegative_ = c == '-';
            state_ = State::ExponentSign;
            return;
        }
        [[fallthrough]];
    case State::ExponentSign:
    case State::Exponent:
        if (digit) {
            // Capped at each digit, so the product stays near 10^10 at most and cannot overflow.
            exponent_ = std::min(exponentCap, exponent_ * 10 + (c - '0'));
            state_ = State::Exponent;
        } else {
            state_ = State::Bad;
        }
        return;
    case State::Bad:
        return;
    }
}

bool NumberItem::valid() const
{
    // "1e" and "1e-" end in states not listed here: an exponent mark needs a digit after it.
    return mantissaDigit_
        && (state_ == State::Integer || state_ == State::Fraction || state_ == State::Exponent);
}

long long NumberItem::scale() const
{
    return droppedInteger_ - fractionKept_ + (exponentNegative_ ? -exponent_ : exponent_);
}

// With no leading zeros in digits_, a non-zero value lies from 10^(order-1) up to 10^order.
// "12.5e3" has digits "125" and scale -1 + 3 = 2, so its order is 5, as 12500 has five digits.
long long NumberItem::order() const
{
    return static_cast<long long>(digits_.size()) + scale();
}

// The value rounded to Real: nullopt from 10^largestOrder on, a signed 0
// below 10^smallestOrder (far under the smallest subnormal).
template <typename Real>
std::optional<Real> NumberItem::rounded(int largestOrder, int smallestOrder) const
{
    const Real zero = negative_ ? -Real{0} : Real{0};
    if (digits_.empty())
        return zero;
    if (order() > largestOrder)
        return std::nullopt;
    if (order() < smallestOrder)
        return zero;
    // A sticky digit 1 after the kept digits stands for whatever non-zero
    // tail was dropped: enough for from_chars to round the same way.
    std::string text = digits_;
    long long exponent = scale();
    if (sticky_) {
        text += '1';
        // The extra digit makes the integer ten times larger; the exponent makes up for it.
        --exponent;
    }
    text += 'e';
    text += std::to_string(exponent);
    Real value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    (void)ptr;
    if (ec == std::errc::result_out_of_range) {
        // from_chars reports too large and too small with the same code; the order tells which it
        // was.
        if (order() > 0)
            return std::nullopt;
        return zero;
    }
    return negative_ ? -value : value;
}

std::optional<float> NumberItem::toSingle() const
{
    // At least 10^39 is beyond 3.4e38; below 10^-51 is under the smallest subnormal.
    return rounded<float>(40, -50);
}

std::optional<double> NumberItem::toDouble() const
{
    // At least 10^309 is beyond 1.8e308; below 10^-330 is under 4.9e-324.
    return rounded<double>(310, -330);
}

bool NumberItem::isWhole() const
{
    if (digits_.empty())
        return true;
    if (sticky_)
        return false;  // 800 significant digits: fractional, or far beyond 16 bits anyway
    std::size_t significant = digits_.find_last_not_of('0') + 1;
    const long long trailingZeros = static_cast<long long>(digits_.size() - significant);
    // "2.50e1" has digits "250" and scale -1; its one trailing zero brings the sum to 0, so 25 is
    // whole.
    return scale() + trailingZeros >= 0;
}

std::optional<std::int16_t> NumberItem::toInteger16() const
{
    if (!isWhole())
        return std::nullopt;
    if (digits_.empty())
        return std::int16_t{0};
    // Six digits cannot fit, and this keeps the loop below to five passes.
    if (order() > 5)
        return std::nullopt;
    long long value = 0;
    // Takes the digits before the point, adding zeros where they run out: "1e3" gives 1, 10, 100,
    // 1000, while "2.0" stops after the 2.
    for (long long i = 0; i < order(); ++i)
        value = value * 10
            + (i < static_cast<long long>(digits_.size())
                   ? digits_[static_cast<std::size_t>(i)] - '0'
                   : 0);
    // The sign goes on before the range check, so that -32768 passes and 32768 doesn't.
    if (negative_)
        value = -value;
    if (value < INT16_MIN || value > INT16_MAX)
        return std::nullopt;
    return static_cast<std::int16_t>(value);
}

}  // namespace decayfit
