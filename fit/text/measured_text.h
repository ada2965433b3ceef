// Measured numbers as people read them, in a graph's legend and in the
// command line's text: a value to the precision of its error, or to a fixed
// number of significant digits when the error is not known.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace decayfit {

// Significant digits of a value shown without its error.
inline constexpr int shownSignificantDigits = 5;

// The value to shownSignificantDigits significant digits, trailing zeros dropped,
// whole numbers below 10^6 in full: "3201.5", "83.02", "0.0012346", "999994";
// "1.2346·10⁶" from 10^6 on and below 10^-3; "не определено" when it is not
// finite. UTF-8.
std::string formatValue(double value);
// The same to `digits` (1 to 17) significant digits: "41.8", "3·10⁻¹⁹⁰".
std::string formatValue(double value, int digits);

// The same with the zeros of its rounding kept, for figures read to a fixed
// number of digits: "1.00", "0.120", "2.50·10⁻⁴".
std::string formatRounded(double value, int digits);

// The value with its error, "83.02 ± 0.05": the error rounded to two significant
// digits and the value to the same decimal place ("12350 ± 120"); with a common
// power of ten, "(1.2346 ± 0.0012)·10⁶", where formatValue() would use one for
// the larger of the two as shown, whose mantissa is then in [1, 10). An
// error that is not known, not finite or negative leaves formatValue() alone;
// an error of 0 shows as "± 0", and one that would take more than ten digits of
// the value, as itself: "83.021 ± 1.2·10⁻³⁰⁰".
std::string formatMeasured(double value, std::optional<double> error);

// The value alone to the decimal place that formatMeasured() gives it with
// this error, for the ends of its interval: "4095.0" for an error of 0.21,
// "-50" for one of 130, "1.2322·10⁶" for one of 1200; formatValue() where
// the error is not known, not finite or not positive.
std::string formatAtPlaceOf(double value, std::optional<double> error);

// The superscript digits 0 to 9 and minus sign (UTF-8) that powers of ten
// are written with, here and in a graph's axis labels.
inline constexpr std::array<std::string_view, 10> superscriptDigits = {"⁰", "¹", "²", "³", "⁴",
                                                                       "⁵", "⁶", "⁷", "⁸", "⁹"};
inline constexpr std::string_view superscriptMinus = "⁻";
// `n` in those: "¹⁸", "⁻³⁰⁰".
std::string superscriptNumber(int n);

// R^2 with enough digits to tell it from 1: to the place of the second
// significant digit of 1 - R^2, "0.99999938", "0.951"; "1" for 1 itself.
std::string formatRSquared(double rSquared);

}  // namespace decayfit
