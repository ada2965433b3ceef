#include "fit/numerics/decay_model.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "fit/numerics/straight_line.h"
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

constexpr double largestSingle = std::numeric_limits<float>::max();
constexpr float smallestNormalSingle = std::numeric_limits<float>::min();
constexpr float singleEpsilon = std::numeric_limits<float>::epsilon();

// A value as the report shows a single, without the blank before it.
std::string shown(double value)
{
    std::string text = std::isfinite(value) && std::fabs(value) <= largestSingle
        ? numberToText(static_cast<float>(value))
        : numberToText(value);
    return text.erase(0, text.front() == ' ' ? 1 : 0);
}

// The check that single-precision sums have not made the fit plainly wrong:
// the T and I0 that the fit is about to store (from its slope and intercept)
// against those of the same samples fitted accurately (fit/numerics/straight_line.h).
// A value that the fit's own check points would fault on is left to them.
void guardAgainstCancellation(const StraightLine& accurate, float slope, double intercept)
{
    const auto count = static_cast<double>(accurate.n);
    const double law = std::exp(intercept);
    const double t = decayConstant / static_cast<double>(slope);
    const double accurateT = decayConstant / accurate.slope;
    const double accurateI0 = std::exp(accurate.intercept);
    const bool farTimes =
        std::fabs(accurate.meanX) >= farFromZero * std::sqrt(accurate.sxx / count);
    // Times whose squares lie below the normal singles (1e-40) lose their
    // digits in the single sums, whatever the intensities do.
    const bool tinyTimes = accurate.sxx / count
        < static_cast<double>(smallestNormalSingle) / static_cast<double>(singleEpsilon);
    const auto wrong = [&](const char* name, double found, double reference) {
        throw RunTimeError(
            ErrorCode::InaccurateFit,
            std::string("она дала бы ") + name + " = " + shown(found) + " вместо "
                + shown(reference) + ": "
                + (farTimes        ? "времена отсчётов лежат слишком далеко от 0 по сравнению с их "
                                     "разбросом; отсчитывайте время от первого отсчёта"
                       : tinyTimes ? "времена отсчётов слишком малы для расчёта в одинарной "
                                     "точности; возьмите более мелкую единицу времени"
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

// Two singles stored from one result, compared by their bits.
struct SinglePair {
    float first;
    float second;
};

bool sameBits(SinglePair a, SinglePair b)
{
    return decayfit::sameBits(a.first, b.first) && decayfit::sameBits(a.second, b.second);
}

}  // namespace

void fitDecayLaw(const SingleArray& times, const SingleArray& intensities, std::int16_t count,
                 FitResults& results)
{
    CheckPoint cp;
    float sumTimes = 0.0F;
    float sumLogs = 0.0F;
    float sumTimeLogs = 0.0F;
    float sumSquares = 0.0F;
    // The samples again, for the accurate fit that guards this one.
    std::vector<double> accurateTimes;
    std::vector<double> accurateLogs;
    accurateTimes.reserve(static_cast<std::size_t>(std::max<std::int16_t>(count, 0)));
    accurateLogs.reserve(accurateTimes.capacity());

    forOneTo(count, [&](std::int16_t i) {
        sumTimes = cp.store(static_cast<double>(sumTimes) + static_cast<double>(times.at(i)));
        cp.check("суммы времён");
        const auto intensity = static_cast<double>(intensities.at(i));
        double logIntensity = 0.0;
        try {
            logIntensity = checkedLn(intensity);
        } catch (const RunTimeError& e) {
            // Name the sample: the bare ln message would not say which one.
            throw RunTimeError(e.code(),
                               "логарифм интенсивности " + shown(intensity) + " отсчёта "
                                   + std::to_string(i)
                                   + " не определён, все интенсивности должны быть больше 0");
        }
        const auto time = static_cast<double>(times.at(i));
        // The two sums that take ln y, as singles; the product stays a
        // double, it is not rounded before the sum.
        const auto sums = [&](double lny) {
            return SinglePair{roundToSingle(static_cast<double>(sumLogs) + lny),
                              roundToSingle(time * lny + static_cast<double>(sumTimeLogs))};
        };
        if (!singleIsCertain(logIntensity, sums))
            logIntensity = correctlyRoundedLn(intensity);
        sumLogs = cp.store(static_cast<double>(sumLogs) + logIntensity);
        sumTimeLogs = cp.store(time * logIntensity + static_cast<double>(sumTimeLogs));
        cp.check("суммы логарифмов интенсивностей");
        accurateTimes.push_back(time);
        accurateLogs.push_back(logIntensity);
        sumSquares = cp.store(square(time) + static_cast<double>(sumSquares));
        cp.check("суммы квадратов времён");
    });

    const double n = count;
    const double numerator = static_cast<double>(sumLogs) * static_cast<double>(sumTimes)
        - n * static_cast<double>(sumTimeLogs);
    const double squaredSum = square(static_cast<double>(sumTimes));
    const double product = n * static_cast<double>(sumSquares);
    // A slope needs two distinct times; the rounding of the sums could hide
    // that (a lone sample at 0.1 gives a denominator that is not 0), the
    // accurate line does not.
    const StraightLine accurate = fitStraightLine(accurateTimes, accurateLogs);
    if (!(accurate.sxx > 0))
        throw RunTimeError(ErrorCode::InvalidOperation,
                           "для подгонки нужны отсчёты хотя бы в два разных момента времени");
    const double quotient = cp.divide(numerator, squaredSum - product);
    cp.check("наклона прямой");
    const float slope = cp.store(quotient);

    // Found here, raised at its check point after the store of the slope.
    const double difference =
        cp.note(static_cast<double>(sumLogs)
                - cp.note(static_cast<double>(slope) * static_cast<double>(sumTimes)));
    // Multiplied by the reciprocal of n, not divided by n: the two can
    // differ in the last bit.
    const double reciprocal = 1.0 / n;
    const double intercept = difference * reciprocal;

    // Intensities whose accurate slope is exactly 0 (all the same, or no
    // trend at all) have an infinite half-life: their fault comes at the
    // half-life, whatever slope the rounding left. Any other fit is checked.
    const bool flat = accurate.slope == 0;
    if (!flat)
        guardAgainstCancellation(accurate, slope, intercept);

    // The half-life holds the slope until it is replaced: the order of the
    // stores is part of the fit's contract.
    results.halfLife = slope;
    cp.check("наклона прямой");

    double law = checkedExp(intercept);
    if (!singleIsCertain(law, roundToSingle))
        law = correctlyRoundedExp(intercept);
    results.initialIntensity = cp.store(law);

    const double halfLife = cp.divide(decayConstant, static_cast<double>(slope));
    if (flat)
        throw RunTimeError(ErrorCode::DivisionByZero,
                           accurate.syy == 0
                               ? "интенсивности не меняются, период полураспада бесконечен"
                               : "интенсивности в среднем не убывают и не растут, период "
                                 "полураспада бесконечен");
    results.halfLife = cp.store(halfLife);
    cp.check("I0 или периода полураспада");
}

float decayLaw(float time, const FitResults& results)
{
    CheckPoint cp;
    const double exponent =
        cp.divide(static_cast<double>(time) * decayConstant, static_cast<double>(results.halfLife));
    cp.check("показателя экспоненты закона распада");
    const auto initial = static_cast<double>(results.initialIntensity);
    double growth = checkedExp(exponent);
    if (!singleIsCertain(growth, [initial](double e) { return roundToSingle(initial * e); }))
        growth = correctlyRoundedExp(exponent);
    const float value = cp.store(initial * growth);
    cp.check("значения закона распада");
    return value;
}

double decayLawAtRate(double time, double initialIntensity, double decayRate)
{
    return initialIntensity * std::exp(-decayRate * time);
}

}  // namespace decayfit
