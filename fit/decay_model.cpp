#include "fit/decay_model.h"

#include <string>

#include "runtime/int16.h"
#include "runtime/math_services.h"
#include "runtime/number_text.h"
#include "runtime/run_time_error.h"

namespace decayfit {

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

    const float firstTime = n >= 1 ? x.at(1) : 0.0F;
    forOneTo(n, [&](std::int16_t i) {
        sx = cp.store(static_cast<double>(sx) + static_cast<double>(x.at(i)));
        cp.check("суммы времён");
        double lny = 0.0;
        try {
            lny = ln(static_cast<double>(y.at(i)));
        } catch (const RunTimeError& e) {
            // Name the sample: the bare ln message would not say which one.
            throw RunTimeError(e.code(),
                               "недопустимый аргумент: логарифм интенсивности "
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
                           "недопустимая операция при вычислении наклона: для подгонки нужны "
                           "отсчёты хотя бы в два разных момента времени");
    const double quotient = cp.divide(numerator, sxSquared - product);
    cp.check("наклона прямой");
    const float slope = cp.store(quotient);

    t = slope;

    const double difference = cp.note(
        static_cast<double>(sly) - cp.note(static_cast<double>(slope) * static_cast<double>(sx)));
    cp.check("наклона прямой");
    // Multiplied by the reciprocal of n, not divided by n: the two can
    // differ in the last bit.
    const double reciprocal = 1.0 / count;
    const double intercept = difference * reciprocal;

    i0 = cp.store(exp(intercept));

    t = cp.store(cp.divide(decayConstant, static_cast<double>(t)));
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
