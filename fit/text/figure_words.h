// The words around the figures of the command line's text: degrees of
// freedom, p-values, lists of samples, a figure that is not defined.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace decayfit {

// "3 степени свободы", with the Russian plural of the number.
std::string degreesOfFreedom(std::size_t dof);

// "p = 0.120": a p-value to three significant digits; one that is 0 in
// double precision says it is below what a double holds, "p < 10⁻³⁰⁷".
std::string pValueText(double p);

// A figure that is not defined, with the reason: "не определено (наклон равен 0)".
std::string undefinedBecause(const char* reason);

// Samples (from 0) as a sentence names them, numbered as in the table:
// "№ 1, 2, 3", the first twenty of a long list.
std::string sampleList(const std::vector<std::size_t>& samples);

// Samples numbered from 1, as the table numbers them, blank-separated: "1 2 3".
std::string sampleNumbers(const std::vector<std::size_t>& samples);

}  // namespace decayfit
