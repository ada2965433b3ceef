// Double-precision ln, exp and square of the run time, and the floating-point
// check point that turns invalid operations, divisions by zero and overflows
// into run-time errors. Underflow and inexact results are never faults.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

namespace decayfit {

// ln as the C library gives it; invalid-argument error for v <= 0.
double checkedLn(double v);
// exp as the C library gives it; overflow error beyond the double range.
double checkedExp(double v);
// The same two correctly rounded (by MPFR), for the rare result whose last
// bit decides a single (see singleIsCertain).
double correctlyRoundedLn(double v);
double correctlyRoundedExp(double v);
// v * v: one correctly rounded multiplication, exact for a single.
inline double square(double v)
{
    return v * v;
}

// v rounded to single, to nearest with ties to even; beyond the single
// range an infinity (the C++ conversion of such a double is undefined).
inline float roundToSingle(double v)
{
    // FLT_MAX and half a unit in its last place: from there on a double
    // rounds to infinity.
    constexpr double singleLimit = 340282356779733661637539395458142568448.0;
    if (!(std::fabs(v) < singleLimit))
        return std::isnan(v) ? static_cast<float>(v) : (v > 0 ? HUGE_VALF : -HUGE_VALF);
    return static_cast<float>(v);
}

// Whether `single(r)`, the single (or singles) stored from a library ln or
// exp result r, is what the correctly rounded result would give. The C
// library's ln and exp lie within one unit in the last place of the exact
// value (glibc's and musl's do), so the correctly rounded result is r or a
// neighbour of r: unless a neighbour gives another single, r's is certain.
// Singles compared by their bits: -0 is not 0 here.
inline bool sameBits(float a, float b)
{
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

// `single` gives a float, or a type with a sameBits of its own. A result of 0 is exact:
// ln gives it for 1 alone, and an exp that small gives 0 in any single.
template <typename Single>
bool singleIsCertain(double r, Single single)
{
    if (r == 0)
        return true;
    // The neighbours of a finite double that is not 0 are its bits minus and
    // plus one.
    const auto bits = std::bit_cast<std::uint64_t>(r);
    const auto stored = single(r);
    const auto below = single(std::bit_cast<double>(bits - 1));
    const auto above = single(std::bit_cast<double>(bits + 1));
    return sameBits(below, stored) && sameBits(above, stored);
}

// Collects the first fault among the values computed since the last check()
// and raises it there. All inputs are finite, so a value that comes out
// infinite or NaN is exactly an exception flag being raised.
class CheckPoint {
public:
    // In line, as they stand at every step of the fit and of every row.

    // Records a double intermediate (NaN: invalid, infinity: overflow).
    double note(double v)
    {
        if (std::isnan(v))
            record(Fault::Invalid);
        else if (std::isinf(v))
            record(Fault::Overflow);
        return v;
    }
    // a / b, recording division by zero or invalid operation (0 / 0).
    double divide(double a, double b)
    {
        if (b == 0.0)
            record(a == 0.0 || std::isnan(a) ? Fault::Invalid : Fault::DivisionByZero);
        const double q = a / b;
        if (b != 0.0)
            note(q);
        return q;
    }
    // Rounds to single; a finite value beyond the single range overflows.
    float store(double v)
    {
        if (std::isnan(v)) {
            record(Fault::Invalid);
            return static_cast<float>(v);
        }
        const float single = roundToSingle(v);
        if (std::isinf(single))
            record(Fault::Overflow);
        return single;
    }
    // Raises the first recorded fault, naming what was being computed.
    void check(std::string_view what)
    {
        if (first_ != Fault::None)
            raise(what);
    }

private:
    enum class Fault { None, Invalid, DivisionByZero, Overflow };
    void record(Fault fault)
    {
        if (first_ == Fault::None)
            first_ = fault;
    }
    void raise(std::string_view what);

    Fault first_ = Fault::None;
};

}  // namespace decayfit
