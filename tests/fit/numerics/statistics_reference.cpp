/*
 * Turns a text file of expected figures into lists of decay, line and quantile cases, which are
 * read on the first request and shared by every later one. Each line is split into words, and its
 * first word and number of words choose the kind of record. Samples and figures of one case are
 * gathered under its name, so the lines of a case must stand together. A line that fits no record
 * stops the reading with an exception that gives its number. A separate comparison then decides
 * whether a computed figure matches an expected one.
 */
#include "tests/fit/numerics/statistics_reference.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace reference {

namespace {

// The whole word must be a number: for 1.5x the conversion stops at the x, short of the end, and
// the result is empty. A value out of double's range, such as 1e999, is empty too.
std::optional<double> parseNumber(const std::string& word)
{
    if (word == "inf")
        return std::numeric_limits<double>::infinity();
    if (word == "-inf")
        return -std::numeric_limits<double>::infinity();
    double value = 0.0;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (ec != std::errc() || end != word.data() + word.size())
        return std::nullopt;
    return value;
}

// For places where only a number will do: here "undefined" is an error, while addFigure accepts
// it.
double number(const std::string& word, int lineNumber)
{
    const std::optional<double> value = parseNumber(word);
    if (!value)
        throw std::runtime_error("statistics reference, line " + std::to_string(lineNumber)
                                 + ": not a number: " + word);
    return *value;
}

// "undefined" is stored as a key without a value, so a test can tell it from a figure the file
// never gave. A key given twice keeps its last value within the same map.
void addFigure(Figures& figures, const std::string& key, const std::string& word)
{
    if (word == "undefined")
        figures.numbers[key] = std::nullopt;
    else if (const std::optional<double> value = parseNumber(word))
        figures.numbers[key] = value;
    else
        figures.words[key] = word;
}

// Looks only at the last case, so a name that comes back after another one opens a second case.
// The reference holds only until the next case is added, as the vector may then move its elements.
template <typename Case>
Case& caseNamed(std::vector<Case>& cases, const std::string& name)
{
    if (cases.empty() || cases.back().name != name) {
        cases.emplace_back();
        cases.back().name = name;
    }
    return cases.back();
}

Reference read()
{
    std::ifstream in(DECAYFIT_STATISTICS_REFERENCE);
    if (!in)
        throw std::runtime_error("cannot open " DECAYFIT_STATISTICS_REFERENCE);
    Reference r;
    std::string text;
    int lineNumber = 0;
    while (std::getline(in, text)) {
        ++lineNumber;
        if (text.empty() || text[0] == '#')
            continue;
        std::istringstream words(text);
        std::vector<std::string> w;
        for (std::string word; words >> word;)
            w.push_back(word);
        // Makes the exception but leaves the throwing to the caller; it reads the current line's
        // text and number by reference.
        const auto bad = [&] {
            return std::runtime_error("statistics reference, line " + std::to_string(lineNumber)
                                      + ": cannot read: " + text);
        };
        if (w[0] == "quantile" && w.size() == 4) {
            // The name becomes part of a test's name, where GoogleTest allows no dot or minus: 2.5
            // and 1e-3 give dof_2_5_p_1e_3.
            std::string name = "dof_" + w[1] + "_p_" + w[2];
            for (char& c : name)
                if (c == '.' || c == '-')
                    c = '_';
            r.quantiles.push_back({name, number(w[1], lineNumber), number(w[2], lineNumber),
                                   number(w[3], lineNumber)});
        } else if (w[0] == "decay" && w.size() == 5 && w[2] == "sample") {
            // A sample has five words and a figure four, so the two cannot be confused even if a
            // figure were called sample.
            DecayCase& c = caseNamed(r.decay, w[1]);
            c.times.push_back(number(w[3], lineNumber));
            c.intensities.push_back(number(w[4], lineNumber));
        } else if (w[0] == "decay" && w.size() == 4) {
            addFigure(caseNamed(r.decay, w[1]).figures, w[2], w[3]);
        } else if (w[0] == "line" && w.size() == 5 && w[2] == "point") {
            LineCase& c = caseNamed(r.lines, w[1]);
            c.x.push_back(number(w[3], lineNumber));
            c.y.push_back(number(w[4], lineNumber));
        } else if (w[0] == "line" && w.size() == 4) {
            addFigure(caseNamed(r.lines, w[1]).figures, w[2], w[3]);
        } else {
            throw bad();
        }
    }
    // Without this check a file lacking one kind of record would leave its tests with no cases to
    // run.
    if (r.decay.empty() || r.lines.empty() || r.quantiles.empty())
        throw std::runtime_error("statistics reference: a kind of record is missing");
    return r;
}

}  // namespace

const Reference& load()
{
    // If read() throws, the static stays uninitialised and the next call tries the file again.
    static const Reference r = read();
    return r;
}

bool agrees(double computed, double expected, double relative, double absolute)
{
    // Equal infinities must be caught here, since their difference is NaN and would fail the
    // comparison below.
    if (computed == expected)
        return true;
    // Without this an infinite expected value would make the tolerance infinite and let any finite
    // figure pass. NaN on either side ends here as a mismatch.
    if (!std::isfinite(computed) || !std::isfinite(expected))
        return false;
    // The wider of the two tolerances counts: at 500 with a relative 1e-14 it is 5e-12, while at 0
    // only the absolute one is left.
    return std::fabs(computed - expected) <= std::max(relative * std::fabs(expected), absolute);
}

}  // namespace reference
