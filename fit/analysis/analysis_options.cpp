/*
 * Words the first broken rule that brokenOptionRule() reports for the counting options, and tells
 * whether those options call for more than the plain decay. The rules are tested elsewhere; here
 * each one only gets its sentence, with the offending value quoted when it is a matter of range.
 */
#include "fit/analysis/analysis_options.h"

#include <charconv>

#include "runtime/run_time_error.h"

namespace decayfit {

namespace {

// A value out of its range, quoted as the shortest text that reads back as
// it: close to what was typed.
std::string rangeText(const char* option, double value, const char* range)
{
    char text[32];
    // to_chars() writes no terminating zero, so the text is bounded by the returned pointer. The
    // shortest form of a double has at most 24 characters and fits the buffer.
    const char* end =
        std::to_chars(text, text + sizeof text, value, std::chars_format::general).ptr;
    return std::string("значение «--") + option + "» " + inQuotes(std::string_view(text, end))
        + " должно быть " + range;
}

}  // namespace

std::optional<std::string> countingOptionsProblem(const CountingOptions& options)
{
    const std::optional<OptionRule> broken = brokenOptionRule(options);
    if (!broken)
        return std::nullopt;
    // The range cases read their option unchecked, so brokenOptionRule() must report such a rule
    // only for a value that is set. A rule added without a case here would pass as no problem.
    switch (*broken) {
    case OptionRule::backgroundNotNegative:
        return rangeText("background", *options.background, "не меньше нуля");
    case OptionRule::backgroundErrorNotNegative:
        return rangeText("background-error", *options.backgroundError, "не меньше нуля");
    case OptionRule::deadTimeNotNegative:
        return rangeText("dead-time", *options.deadTime, "не меньше нуля");
    case OptionRule::intervalPositive:
        return rangeText("interval", *options.interval, "больше нуля");
    case OptionRule::backgroundErrorNeedsBackground:
        return "«--background-error» — погрешность фона, заданного «--background»; без "
               "«--background» она не действует";
    case OptionRule::backgroundFixedOrFitted:
        return "«--background» задаёт фон, а «--fit-background» подгоняет его: нужно одно из "
               "двух";
    case OptionRule::deadTimeNeedsInterval:
        return "«--dead-time» нужно время счёта одного отсчёта: дайте и «--interval»";
    case OptionRule::intervalNeedsDeadTime:
        return "«--interval» действует только вместе с «--dead-time»";
    }
    return std::nullopt;
}

bool asksForModel(const CountingOptions& options)
{
    // An optional counts by being set, not by its value: a background of 0 still asks for a model.
    return options.background || options.fitBackground || options.deadTime
        || options.components == ComponentCount::two;
}

}  // namespace decayfit
