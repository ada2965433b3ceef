#include "runtime/math_services.h"

#include <cmath>
#include <string>

#include "runtime/number_text.h"
#include "runtime/run_time_error.h"

namespace decayfit {

namespace {

std::string plain(double v)
{
    std::string text = numberToText(v);
    if (text.front() == ' ')
        text.erase(0, 1);
    return text;
}

}  // namespace

double ln(double v)
{
    if (!(v > 0.0))
        throw RunTimeError(ErrorCode::InvalidArgument,
                           "логарифм числа " + plain(v)
                               + " не определён, аргумент должен быть больше 0");
    return std::log(v);
}

double exp(double v)
{
    const double r = std::exp(v);
    if (std::isinf(r))
        throw RunTimeError(ErrorCode::Overflow,
                           "exp(" + plain(v) + ") вне диапазона чисел двойной точности");
    return r;
}

double power(double base, double exponent)
{
    // A square is one correctly rounded multiplication (exact for a single),
    // and far cheaper than the general pow.
    if (exponent == 2.0)
        return base * base;
    return std::pow(base, exponent);
}

void CheckPoint::record(Fault fault)
{
    if (first_ == Fault::None)
        first_ = fault;
}

double CheckPoint::note(double v)
{
    if (std::isnan(v))
        record(Fault::Invalid);
    else if (std::isinf(v))
        record(Fault::Overflow);
    return v;
}

double CheckPoint::divide(double a, double b)
{
    if (b == 0.0)
        record(a == 0.0 || std::isnan(a) ? Fault::Invalid : Fault::DivisionByZero);
    const double q = a / b;
    if (b != 0.0)
        note(q);
    return q;
}

float CheckPoint::store(double v)
{
    if (std::isnan(v)) {
        record(Fault::Invalid);
        return static_cast<float>(v);
    }
    if (std::isinf(v)) {
        record(Fault::Overflow);
        return static_cast<float>(v);
    }
    // A finite double beyond the single range rounds to infinity (IEEE), but
    // the C++ conversion of such a value is undefined, so it is done by hand.
    constexpr double singleLimit =
        340282356779733661637539395458142568448.0;  // FLT_MAX + half an ulp
    if (std::fabs(v) >= singleLimit) {
        record(Fault::Overflow);
        return v > 0 ? HUGE_VALF : -HUGE_VALF;
    }
    return static_cast<float>(v);
}

void CheckPoint::raise(std::string_view what)
{
    const Fault fault = first_;
    first_ = Fault::None;
    switch (fault) {
    case Fault::None:
        break;
    case Fault::Invalid:
        throw RunTimeError(ErrorCode::InvalidOperation, "при вычислении " + std::string(what));
    case Fault::DivisionByZero:
        throw RunTimeError(ErrorCode::DivisionByZero, "при вычислении " + std::string(what));
    case Fault::Overflow:
        throw RunTimeError(ErrorCode::Overflow, "при вычислении " + std::string(what));
    }
}

}  // namespace decayfit
