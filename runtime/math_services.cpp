/*
 * Computes ln and exp in two ways: through the C library, throwing at once on a bad argument or an
 * overflow, and through MPFR, which throws nothing here, so that ln of 0 comes back as minus
 * infinity. The faults a CheckPoint has noted also become errors here, once its check() finds one.
 */
#include "runtime/math_services.h"

#include <cmath>
#include <mpfr.h>
#include <string>

#include "runtime/number_text.h"
#include "runtime/run_time_error.h"

namespace decayfit {

namespace {

std::string plain(double v)
{
    std::string text = numberToText(v);
    // The blank that stands for a plus sign would leave a stray space inside a message.
    if (text.front() == ' ')
        text.erase(0, 1);
    return text;
}

}  // namespace

double checkedLn(double v)
{
    // Negated so that NaN, for which every comparison is false, is refused too.
    if (!(v > 0.0))
        throw RunTimeError(ErrorCode::InvalidArgument,
                           "логарифм числа " + plain(v)
                               + " не определён, аргумент должен быть больше 0");
    return std::log(v);
}

double checkedExp(double v)
{
    const double r = std::exp(v);
    // The limit is near 709.78: 710 throws, while -800 quietly gives 0.
    if (std::isinf(r))
        throw RunTimeError(ErrorCode::Overflow,
                           "exp(" + plain(v) + ") вне диапазона чисел двойной точности");
    return r;
}

namespace {

// MPFR at double precision, its exponent range that of doubles, so that a
// subnormal result is rounded once, as a double's.
template <typename Function>
double correctlyRounded(double v, Function function)
{
    const mpfr_exp_t oldMin = mpfr_get_emin();
    const mpfr_exp_t oldMax = mpfr_get_emax();
    // MPFR significands lie in [0.5, 1), so 2^-1074, the least subnormal, has exponent -1073.
    mpfr_set_emin(-1073);
    mpfr_set_emax(1024);
    mpfr_t x;
    mpfr_t y;
    mpfr_init2(x, 53);
    mpfr_init2(y, 53);
    mpfr_set_d(x, v, MPFR_RNDN);
    int inexact = function(y, x, MPFR_RNDN);
    inexact = mpfr_check_range(y, inexact, MPFR_RNDN);
    mpfr_subnormalize(y, inexact, MPFR_RNDN);
    const double result = mpfr_get_d(y, MPFR_RNDN);
    mpfr_clear(x);
    mpfr_clear(y);
    // The exponent range is MPFR-wide state, so the caller's must be put back.
    mpfr_set_emin(oldMin);
    mpfr_set_emax(oldMax);
    return result;
}

}  // namespace

double correctlyRoundedLn(double v)
{
    return correctlyRounded(v, mpfr_log);
}

double correctlyRoundedExp(double v)
{
    return correctlyRounded(v, mpfr_exp);
}

void CheckPoint::raise(std::string_view what)
{
    const Fault fault = first_;
    // Cleared before the throw, so that the check point starts afresh afterwards.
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
