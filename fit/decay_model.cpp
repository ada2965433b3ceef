#include "fit/decay_model.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "fit/straight_line.h"
#include "runtime/int16.h"
#include "runtime/math_services.h"
#include "runtime/number_text.h"
#include "runtime/run_time_error.h"

namespace decayfit {

namespace {

// How far the single-precision T or I0 may lie from the accurate fit of the
// same samples before the fit counts as plainly wrong.
constexpr double guardTolerance = 0.01;
// Times whose mean lies this many standard deviations from 0 or more are
// "far from 0 for their spread": their squares cancel in single sums.
constexpr double farFromZero = 10.0;

bool differs(double value, double reference)
{
    if (!std::isfinite(reference))
        return value != reference;
    return !(std::fabs(value - reference) <= guardTolerance * std::fabs(reference));
}

// A value as the report shows a single, without the blank before it.
std::string shown(double value)
{
    std::string text = std::isfinite(value) && std::fabs(value) < 3.4e38
        ? numberToText(static_cast<float>(value))
        : numberToText(value);
    return text.erase(0, text.front() == ' ' ? 1 : 0);
}

// The check that single-precision sums have not made the fit plainly wrong:
// the T and I0 that the fit is about to store against those of the same
// samples fitted accurately (fit/straight_line.h).
void guardAgainstCancellation(const StraightLine& accurate, float slope, float sx, float sly,
                              double count)
{
    constexpr double largestSingle = 3.4028234663852886e38;
    // What steps 5 to 7 will store, computed ahead without their checks; a
    // value they would fault on is left to them.
    const double intercept =
        (static_cast<double>(sly) - static_cast<double>(slope) * static_cast<double>(sx))
        * (1.0 / count);
    const double law = std::exp(intercept);
    const double t = decayConstant / static_cast<double>(slope);
    const double accurateT = decayConstant / accurate.slope;
    const double accurateI0 = std::exp(accurate.intercept);
    const bool farTimes =
        std::fabs(accurate.meanX) >= farFromZero * std::sqrt(accurate.sxx / count);
    const auto wrong = [&](const char* name, double found, double reference) {
        throw RunTimeError(
            ErrorCode::InaccurateFit,
            std::string("она дала бы ") + name + " = " + shown(found) + " вместо "
                + shown(reference) + ": "
                + (farTimes ? "времена отсчётов лежат слишком далеко от 0 по сравнению с их "
                              "разбросом; отсчитывайте время от первого отсчёта"
                            : "интенсивности меняются слишком мало для расчёта в одинарной "
                              "точности"));
    };
    if (std::fabs(t) <= largestSingle && differs(static_cast<float>(t), accurateT))
        wrong("T", t, accurateT);
    // The law's value at time 0 lies beyond singles when the samples lie far
    // from 0 for their half-life: the fit's own overflow would not say why.
    if (accurateI0 > largestSingle)
        throw RunTimeError(ErrorCode::Overflow,
                           "I0, значение закона в момент 0, было бы около "
                               + (std::isinf(accurateI0) ? "exp(" + shown(accurate.intercept) + ")"
                                                         : shown(accurateI0))
                               + ", вне диапазона чисел одинарной точности: отсчитывайте время "
                                 "от первого отсчёта");
    if (law <= largestSingle && differs(static_cast<float>(law), accurateI0))
        wrong("I0", law, accurateI0);
}

}  // namespace

void dorvel(const SingleArray& x, const SingleArray& y, std::int16_t n, float& i0, float& t)
{
    CheckPoint cp;
    float sx = 0.0F;
    float sly = 0.0F;
    float sxly = 0.0F;
    float sxx = 0.0F;
    // A slope needs two distinct times; the rounding of the sums could hide
    // that (a lone sample at 0.1 gives a denominator that is not 0).
    bool twoTimes = false;
    bool sameIntensities = true;
    // The samples again, for the accurate fit that guards this one.
    std::vector<double> times;
    std::vector<double> logIntensities;
    times.reserve(static_cast<std::size_t>(std::max<std::int16_t>(n, 0)));
    logIntensities.reserve(times.capacity());

    const float firstTime = n >= 1 ? x.at(1) : 0.0F;
    const float firstIntensity = n >= 1 ? y.at(1) : 0.0F;
    forOneTo(n, [&](std::int16_t i) {
        sx = cp.store(static_cast<double>(sx) + static_cast<double>(x.at(i)));
        cp.check("суммы времён");
        double lny = 0.0;
        try {
            lny = ln(static_cast<double>(y.at(i)));
        } catch (const RunTimeError& e) {
            // Name the sample: the bare ln message would not say which one.
            throw RunTimeError(e.code(),
                               "логарифм интенсивности "
                                   + numberToText(y.at(i)).erase(0, y.at(i) < 0 ? 0 : 1)
                                   + " отсчёта " + std::to_string(i)
                                   + " не определён, все интенсивности должны быть больше 0");
        }
        sly = cp.store(static_cast<double>(sly) + lny);
        // The product stays a double; it is not rounded before the sum.
        sxly = cp.store(static_cast<double>(x.at(i)) * lny + static_cast<double>(sxly));
        cp.check("суммы логарифмов интенсивностей");
        if (x.at(i) != firstTime)
            twoTimes = true;
        if (y.at(i) != firstIntensity)
            sameIntensities = false;
        times.push_back(static_cast<double>(x.at(i)));
        logIntensities.push_back(lny);
        sxx = cp.store(power(static_cast<double>(x.at(i)), 2.0) + static_cast<double>(sxx));
        cp.check("суммы квадратов времён");
    });

    const double count = n;
    const double numerator =
        static_cast<double>(sly) * static_cast<double>(sx) - count * static_cast<double>(sxly);
    const double sxSquared = power(static_cast<double>(sx), 2.0);
    const double product = count * static_cast<double>(sxx);
    if (!twoTimes)
        throw RunTimeError(ErrorCode::InvalidOperation,
                           "для подгонки нужны отсчёты хотя бы в два разных момента времени");
    const double quotient = cp.divide(numerator, sxSquared - product);
    cp.check("наклона прямой");
    const float slope = cp.store(quotient);
    // Intensities that are all the same, or whose accurate slope is exactly
    // 0 all the same, have an infinite half-life: their fault comes at step
    // 7, whatever slope the rounding left. Any other fit is checked.
    const StraightLine accurate = fitStraightLine(times, logIntensities);
    const bool flat = sameIntensities || accurate.slope == 0;
    if (!flat)
        guardAgainstCancellation(accurate, slope, sx, sly, count);

    t = slope;

    const double difference = cp.note(
        static_cast<double>(sly) - cp.note(static_cast<double>(slope) * static_cast<double>(sx)));
    cp.check("наклона прямой");
    // Multiplied by the reciprocal of n, not divided by n: the two can
    // differ in the last bit.
    const double reciprocal = 1.0 / count;
    const double intercept = difference * reciprocal;

    i0 = cp.store(exp(intercept));

    const double halfLife = cp.divide(decayConstant, static_cast<double>(t));
    if (flat)
        throw RunTimeError(ErrorCode::DivisionByZero,
                           sameIntensities
                               ? "интенсивности не меняются, период полураспада бесконечен"
                               : "интенсивности в среднем не убывают и не растут, период "
                                 "полураспада бесконечен");
    t = cp.store(halfLife);
    cp.check("I0 или периода полураспада");
}

float f(const float& x, const FitResults& results)
{
    CheckPoint cp;
    const double q =
        cp.divide(static_cast<double>(x) * decayConstant, static_cast<double>(results.T));
    cp.check("показателя экспоненты закона распада");
    const float value = cp.store(static_cast<double>(results.I0) * exp(q));
    cp.check("значения закона распада");
    return value;
}

}  // namespace decayfit
