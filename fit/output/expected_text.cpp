#include "fit/output/expected_text.h"

#include <cmath>
#include <cstdio>

#include "fit/text/measured_text.h"
#include "runtime/shown_text.h"

namespace decayfit {

namespace {

std::string valueText(double value, double error)
{
    return error > 0.0 ? formatMeasured(value, error) : formatValue(value);
}

std::string withUnit(const std::string& text, const std::string& unit)
{
    return unit.empty() ? text : text + " " + unit;
}

}  // namespace

std::string zText(double z)
{
    char digits[32];
    std::snprintf(digits, sizeof digits, "%.1f", std::fabs(z));
    std::string magnitude = digits;
    if (magnitude == "0.0")
        return magnitude;
    return (z < 0.0 ? "−" : "+") + magnitude;
}

std::string expectedLine(const FileAnalysis& file)
{
    if (!file.options.expected || !file.quote)
        return {};
    const ExpectedHalfLives& asked = *file.options.expected;
    const std::string unit = shownText(file.options.timeUnit);
    const std::size_t count = asked.values.size();
    std::string values;
    for (std::size_t k = 0; k < count; ++k)
        values += std::string(k == 0 ? "" : " и ") + valueText(asked.values[k], asked.errors[k]);
    std::string line =
        std::string(count > 1 ? "от ожидаемых " : "от ожидаемого ") + withUnit(values, unit) + ": ";
    if (file.quote->halfLives.size() != count)
        return line + "z не определён: в отчёте другое число периодов, чем ожидается\n";
    std::string scores;
    for (std::size_t k = 0; k < count && k < file.expected.size(); ++k) {
        const std::string name = count > 1 ? "z" + std::to_string(k + 1) : "z";
        const std::optional<double>& z = file.expected[k].z;
        scores += std::string(k == 0 ? "" : ", ")
            + (z ? name + " = " + zText(*z) : name + " не определён (у T нет погрешности)");
    }
    return line + scores + "\n";
}

std::string expectedValuesText(const ExpectedHalfLives& expected, const std::string& unit)
{
    const std::size_t count = expected.values.size();
    std::string text;
    for (std::size_t k = 0; k < count; ++k)
        text += std::string(k == 0 ? "" : ", ") + (count > 1 ? "T" + std::to_string(k + 1) : "T")
            + " = " + withUnit(valueText(expected.values[k], expected.errors[k]), shownText(unit));
    return text;
}

}  // namespace decayfit
