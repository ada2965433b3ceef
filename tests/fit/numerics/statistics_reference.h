// The expected figures that make_statistics_reference.py writes into
// statistics_reference.txt, read back for the statistics tests.
#pragma once

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace reference {

// A figure as written: a number, or absent for "undefined". Words that are
// not numbers (the Poisson outcome) are kept in `words`.
struct Figures {
    std::map<std::string, std::optional<double>> numbers;
    std::map<std::string, std::string> words;
};

struct DecayCase {
    std::string name;
    std::vector<double> times;
    std::vector<double> intensities;
    Figures figures;
};

struct LineCase {
    std::string name;
    std::vector<double> x;
    std::vector<double> y;
    Figures figures;
};

struct QuantileCase {
    std::string name;  // for the test's name: dof and p
    double dof;
    double p;
    double value;
};

struct Reference {
    std::vector<DecayCase> decay;
    std::vector<LineCase> lines;
    std::vector<QuantileCase> quantiles;
};

// Test parameters print as their names.
inline void PrintTo(const DecayCase& c, std::ostream* os)
{
    *os << c.name;
}
inline void PrintTo(const LineCase& c, std::ostream* os)
{
    *os << c.name;
}
inline void PrintTo(const QuantileCase& c, std::ostream* os)
{
    *os << c.name;
}

// The committed file, read once. Throws std::runtime_error naming the line
// of anything it cannot read.
const Reference& load();

// Whether a computed figure agrees with the reference: equal (the only way
// for an infinite one), within `relative` of it, or within `absolute`: the
// floor, scaled to the figure, of one whose exact value can be 0 and whose
// reference is then rounding noise.
bool agrees(double computed, double expected, double relative, double absolute = 0.0);

}  // namespace reference
