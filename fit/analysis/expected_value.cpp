/*
 * Checks the expected half-lives, puts them in ascending order and measures a quote against them
 * as z-scores. The steps depend on that order: expectedProblem() takes the values as typed,
 * checkedExpected() relies on its having found nothing, and deviationsOf() pairs by position,
 * which is right only when both lists ascend.
 */
#include "fit/analysis/expected_value.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>

#include "runtime/run_time_error.h"

namespace decayfit {

namespace {

std::string shortest(double value)
{
    char text[32];
    // The end pointer bounds the text, since to_chars() adds no terminating zero.
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

std::string listText(const std::vector<double>& values)
{
    std::string text;
    for (const double v : values)
        text += (text.empty() ? "" : ",") + shortest(v);
    return text;
}

}  // namespace

std::optional<std::string> expectedProblem(const ExpectedHalfLives& expected,
                                           const CountingOptions& counting)
{
    // Two empty lists get this message as well, so the check is meant for when at least one of the
    // options was given.
    if (expected.values.empty())
        return "«--expect-error» — погрешность ожидаемого периода «--expect»; без «--expect» она "
               "не действует";
    // Written as a negation so that NaN, which fails every comparison, is refused too; the sort in
    // checkedExpected() needs values that can be ordered.
    for (const double v : expected.values)
        if (!(v > 0.0))
            return "значение «--expect» " + inQuotes(shortest(v))
                + " должно быть больше нуля: период полураспада положителен";
    for (const double s : expected.errors)
        if (!(s >= 0.0))
            return "значение «--expect-error» " + inQuotes(shortest(s))
                + " должно быть не меньше нуля";
    const std::size_t components = counting.components == ComponentCount::two ? 2 : 1;
    const std::string given = inQuotes(listText(expected.values));
    if (expected.values.size() != components) {
        if (components == 2)
            return "«--model two» даёт два периода, а «--expect» " + given
                + " — одно значение: нужно два через запятую, например «--expect 24.6,142»";
        // "13,1" is most often a decimal comma.
        return "«--expect» " + given + " — значений " + std::to_string(expected.values.size())
            + ", а модель одна компонента: нужно одно значение (дробная часть пишется через "
              "точку: «13.1»), два — только с «--model two»";
    }
    // No errors at all is allowed and means S of 0 throughout. One error for two values is
    // refused, not applied to both.
    if (!expected.errors.empty() && expected.errors.size() != expected.values.size())
        return "«--expect-error» " + inQuotes(listText(expected.errors)) + " — значений "
            + std::to_string(expected.errors.size()) + ", а «--expect» " + given + " — "
            + std::to_string(expected.values.size())
            + ": у каждого ожидаемого периода своя погрешность";
    return std::nullopt;
}

ExpectedHalfLives checkedExpected(ExpectedHalfLives expected)
{
    // Fills the errors not given with 0, so that every index below is valid in both lists.
    expected.errors.resize(expected.values.size(), 0.0);
    std::vector<std::size_t> order(expected.values.size());
    std::iota(order.begin(), order.end(), 0);
    // Sorts indices, not values, so that each error moves with its value: 142 and 24.6 with errors
    // 2 and 0.1 become 24.6 and 142 with 0.1 and 2.
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return expected.values[a] < expected.values[b];
    });
    ExpectedHalfLives sorted;
    for (const std::size_t k : order) {
        sorted.values.push_back(expected.values[k]);
        sorted.errors.push_back(expected.errors[k]);
    }
    return sorted;
}

std::vector<ExpectedDeviation> deviationsOf(const Quote& quote, const ExpectedHalfLives& expected)
{
    std::vector<ExpectedDeviation> deviations;
    // With different counts there is no telling which half-life answers to which, so none gets a
    // z. Each expected value still has its entry, and the result is as long as the expected list.
    const bool paired = quote.halfLives.size() == expected.values.size();
    for (std::size_t k = 0; k < expected.values.size(); ++k) {
        ExpectedDeviation& d = deviations.emplace_back();
        d.expected = expected.values[k];
        d.expectedError = k < expected.errors.size() ? expected.errors[k] : 0.0;
        if (!paired || !quote.halfLives[k].error)
            continue;
        const QuotedHalfLife& t = quote.halfLives[k];
        const double spread = std::hypot(*t.error, d.expectedError);
        // Positive when the quote is longer than expected: 24.9 with error 0.3 against 24.6 with S
        // 0.4 gives 0.3 / 0.5 = 0.6. A spread of 0 makes this infinite or NaN, and the test below
        // then leaves z unset.
        const double z = (t.value - d.expected) / spread;
        if (spread > 0.0 && std::isfinite(z))
            d.z = z;
    }
    return deviations;
}

}  // namespace decayfit
