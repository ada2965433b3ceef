// The counting models against make_models_reference.py's figures (scipy's
// maximum likelihood on generated counts), and the truth the counts were made
// from within 3 sigma of each fit that the models keep.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "fit/numerics/counting_models.h"
#include "fit/output/figure_names.h"

using namespace decayfit;

namespace {

// One case of the reference file, gathered by readCases from neighbouring lines with the same
// name. Times, counts and options go into analyseCounts, numbers and words are what its figures
// are compared with, and truth is used by ModelsTruth alone.
struct ModelsCase {
    std::string name;
    std::vector<double> times;
    std::vector<double> counts;
    CountingOptions options;
    std::map<std::string, double> truth;
    // An empty value stands for "undefined" in the reference: the figure must still be computed
    // under that key and must come out empty too. That differs from a key that is absent.
    std::map<std::string, std::optional<double>> numbers;
    std::map<std::string, std::string> words;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so a failing case
// shows its name and not a dump of its bytes.
void PrintTo(const ModelsCase& c, std::ostream* os)
{
    *os << c.name;
}

// "undefined" gives nullopt and a word that is a number from end to end gives its value. A word
// that is no number throws std::invalid_argument, which readCases relies on to tell words from
// numbers.
std::optional<double> numberOf(const std::string& word)
{
    if (word == "undefined")
        return std::nullopt;
    // stod stops at the first character it cannot use: "2x" gives 2 with used = 1, while the word
    // has 2 characters. Without the comparison such a word would be stored as the number 2.
    std::size_t used = 0;
    const double value = std::stod(word, &used);
    if (used != word.size())
        throw std::invalid_argument(word);
    return value;
}

std::vector<ModelsCase> readCases()
{
    // The macro must expand to a string literal, since the error message below joins it to its
    // text by literal concatenation.
    std::ifstream in(DECAYFIT_MODELS_REFERENCE);
    if (!in)
        throw std::runtime_error("cannot open " DECAYFIT_MODELS_REFERENCE);
    std::vector<ModelsCase> cases;
    std::string text;
    while (std::getline(in, text)) {
        if (text.empty() || text[0] == '#')
            continue;
        std::istringstream words(text);
        std::vector<std::string> w;
        for (std::string word; words >> word;)
            w.push_back(word);
        // A line needs the word "case", the case's name, a kind or figure key, and a value, as in
        // "case a chi2 57.1". A shorter line stops the reading and is not skipped, so a damaged
        // reference cannot quietly lose figures.
        if (w.size() < 4 || w[0] != "case")
            throw std::runtime_error("models reference: cannot read: " + text);
        // Only the last case is compared, so the lines of one case must stand together. Names in
        // the order a, b, a would make three cases, and GoogleTest does not accept two tests of
        // one name.
        if (cases.empty() || cases.back().name != w[1])
            cases.emplace_back().name = w[1];
        // The reference is taken anew for each line because emplace_back can move the vector's
        // storage and leave an older one dangling.
        ModelsCase& c = cases.back();
        if (w[2] == "option") {
            if (w[3] == "components")
                c.options.components = w[4] == "two" ? ComponentCount::two : ComponentCount::one;
            else if (w[3] == "fit_background")
                c.options.fitBackground = std::stod(w[4]) != 0.0;
            else if (w[3] == "background")
                c.options.background = std::stod(w[4]);
            else if (w[3] == "background_error")
                c.options.backgroundError = std::stod(w[4]);
            else if (w[3] == "dead_time")
                c.options.deadTime = std::stod(w[4]);
            else if (w[3] == "interval")
                c.options.interval = std::stod(w[4]);
            else
                throw std::runtime_error("models reference: unknown option: " + text);
        } else if (w[2] == "sample") {
            // Both vectors grow on the same line, which keeps index i of the times and index i of
            // the counts on the same sample.
            c.times.push_back(std::stod(w[3]));
            c.counts.push_back(std::stod(w[4]));
        } else if (w[2] == "truth") {
            c.truth[w[3]] = std::stod(w[4]);
        } else {
            // The file does not mark which figures are numbers, so the attempt to read one
            // decides: "none" ends up in words, "undefined" in numbers. The right side of an
            // assignment is evaluated first since C++17, so a throw leaves no empty entry for the
            // key in numbers, which the test would take for an undefined figure.
            try {
                c.numbers[w[2]] = numberOf(w[3]);
            } catch (const std::invalid_argument&) {
                c.words[w[2]] = w[3];
            }
        }
    }
    // A reference of comments alone would otherwise give suites without cases, and nothing would
    // be compared.
    if (cases.empty())
        throw std::runtime_error("models reference: no case");
    return cases;
}

const std::vector<ModelsCase>& cases()
{
    // The file is read on the first call and shared from then on by both suites and keptCases.
    static const std::vector<ModelsCase> all = readCases();
    return all;
}

// The cases whose model the fallbacks keep, by the script's word.
std::vector<ModelsCase> keptCases()
{
    std::vector<ModelsCase> kept;
    // at() throws when a word is missing, so each case in the reference must carry both fallback
    // lines, even where nothing fell back.
    for (const ModelsCase& c : cases())
        if (c.words.at("fallback_background") == "none" && c.words.at("fallback_two") == "none")
            kept.push_back(c);
    return kept;
}

using Numbers = std::map<std::string, std::optional<double>>;

// The reference file's own names of the parameters.
const char* referenceName(Parameter p)
{
    // There is no default, so a compiler that checks enum switches can point out a new parameter
    // that has no name here. The names become part of the correlation keys and must match the
    // reference letter for letter.
    switch (p) {
    case Parameter::amplitude1:
        return "amplitude1";
    case Parameter::halfLife1:
        return "half_life1";
    case Parameter::amplitude2:
        return "amplitude2";
    case Parameter::halfLife2:
        return "half_life2";
    case Parameter::background:
        return "background";
    }
    return "?";
}

// The prefix brings its own closing dot: "model.c1." gives "model.c1.parts.from_fit". Empty parts
// are stored as they are and compared as undefined.
void addParts(Numbers& f, const std::string& prefix, const HalfLifeErrorParts& parts)
{
    f[prefix + "parts.from_fit"] = parts.fromFit;
    f[prefix + "parts.from_background"] = parts.fromBackground;
    f[prefix + "parts.combined"] = parts.combined;
}

// The outcome is written for every fit, the figures only for a converged one. As the test also
// looks for computed numbers the reference lacks, the two must agree on which fits have figures.
void addFit(Numbers& f, std::map<std::string, std::string>& words, const std::string& prefix,
            const ModelFit& fit)
{
    words[prefix + "outcome"] =
        fit.outcome == ModelOutcome::converged ? "converged" : "not_converged";
    if (fit.outcome != ModelOutcome::converged)
        return;
    // Components count from 0 in the code and from 1 in the keys, so k = 0 under "plain." gives
    // "plain.c1.half_life".
    for (std::size_t k = 0; k < fit.estimates.components.size(); ++k) {
        const DecayEstimate& e = fit.estimates.components[k];
        const std::string c = prefix + "c" + std::to_string(k + 1) + ".";
        f[c + "intercept"] = e.intercept;
        f[c + "intercept_error"] = e.interceptError;
        f[c + "slope"] = e.slope;
        f[c + "decay_rate_error"] = e.decayRateError;
        f[c + "initial_intensity"] = e.initialIntensity;
        f[c + "initial_intensity_error"] = e.initialIntensityError;
        f[c + "half_life"] = e.halfLife;
        f[c + "half_life_error"] = e.halfLifeError;
        // Only the errors of the scaled estimates are compared. They are read with the same k, so
        // scaled must hold as many components as estimates.
        if (fit.scaled) {
            const DecayEstimate& s = fit.scaled->components[k];
            f[prefix + "scaled.c" + std::to_string(k + 1) + ".half_life_error"] = s.halfLifeError;
            f[prefix + "scaled.c" + std::to_string(k + 1) + ".initial_intensity_error"] =
                s.initialIntensityError;
        }
        // The parts can be fewer than the components, or none at all; their keys are then left out
        // and not stored as undefined.
        if (k < fit.halfLifeErrorParts.size())
            addParts(f, c, fit.halfLifeErrorParts[k]);
    }
    f[prefix + "background"] = fit.background;
    f[prefix + "background_error"] = fit.estimates.backgroundError;
    if (fit.scaled && fit.shape.background == BackgroundKind::fitted)
        f[prefix + "scaled.background_error"] = fit.scaled->backgroundError;
    // Starting at i + 1 gives each pair once, without the diagonal. The key follows the order of
    // fit.parameters: amplitude1 before halfLife1 gives "corr.amplitude1.half_life1", and the
    // reference must use that order too.
    for (std::size_t i = 0; i < fit.parameters.size(); ++i)
        for (std::size_t j = i + 1; j < fit.parameters.size(); ++j)
            f[prefix + "corr." + referenceName(fit.parameters[i]) + "."
              + referenceName(fit.parameters[j])] =
                fit.correlation(fit.parameters[i], fit.parameters[j]);
    f[prefix + "minus_two_log_likelihood"] = fit.minusTwoLogLikelihood;
    f[prefix + "chi2"] = fit.pearsonChi2;
    f[prefix + "dof"] = static_cast<double>(fit.degreesOfFreedom);
    f[prefix + "chi2_per_dof"] = fit.pearsonChi2PerDegree;
    f[prefix + "p_value"] = fit.pValue;
    f[prefix + "poor_fit"] = fit.poorFit ? 1.0 : 0.0;
}

struct Computed {
    Numbers numbers;
    std::map<std::string, std::string> words;
};

Computed figuresOf(const CountingAnalysis& a, const CountingOptions& options)
{
    Computed out;
    Numbers& f = out.numbers;
    auto& w = out.words;
    // These two keys exist only for a fixed background; numbers that the reference does not list
    // fail the test.
    if (options.background) {
        w["background_error_source"] = backgroundErrorSourceName(a.backgroundErrorSource);
        f["background_error_used"] = a.backgroundError;
    }
    w["fallback_background"] = backgroundFallbackName(a.backgroundFallback);
    w["fallback_two"] = twoComponentFallbackName(a.twoComponentFallback);
    f["model.components"] = a.model.shape.components == ComponentCount::two ? 2.0 : 1.0;
    w["model.background_kind"] = a.model.shape.background == BackgroundKind::fitted ? "fitted"
        : a.model.shape.background == BackgroundKind::fixed                         ? "fixed"
                                                                                    : "none";
    std::string large;
    // The indexes stay counted from 0 and are joined without spaces, because readCases splits at
    // them: samples 0 and 1 give "0,1".
    for (const std::size_t i : a.largeDeadTimeCorrections)
        large += (large.empty() ? "" : ",") + std::to_string(i);
    w["large_corrections"] = large.empty() ? "none" : large;
    addFit(f, w, "plain.", a.plain);
    addFit(f, w, "model.", a.model);
    if (a.comparison) {
        f["comparison.delta"] = a.comparison->delta;
        f["comparison.dof"] = static_cast<double>(a.comparison->degreesOfFreedom);
        f["comparison.p_value"] = a.comparison->pValue;
    }
    if (a.line) {
        f["line.left_out"] = static_cast<double>(a.line->leftOut.size());
        // The line can be missing while the count of samples left out is known, so that count is
        // stored before this check.
        if (a.line->line) {
            const LogLineFit& l = *a.line->line;
            f["line.slope"] = l.slope;
            f["line.intercept"] = l.intercept;
            f["line.slope_error"] = l.slopeError;
            f["line.intercept_error"] = l.interceptError;
            f["line.half_life"] = l.halfLife;
            f["line.half_life_error"] = l.halfLifeError;
        }
        if (a.line->halfLifeErrorParts)
            addParts(f, "line.", *a.line->halfLifeErrorParts);
    }
    return out;
}

// A correlation or a p-value can be 0; every other figure here is not.
double floorOf(const std::string& key)
{
    // The smallest difference allowed, used where it exceeds the relative one. A correlation of 0
    // would otherwise have to match exactly; for other keys 1e-300 leaves the relative limit in
    // charge, and a reference of 0, such as for poor_fit, in effect needs an exact 0.
    return key.find("corr.") != std::string::npos ? 1e-9 : 1e-300;
}

class ModelsReference : public ::testing::TestWithParam<ModelsCase> {};

TEST_P(ModelsReference, EveryFigureAgreesWithTheScript)
{
    const ModelsCase& c = GetParam();
    const ExactSamples samples{c.times, c.counts, true};
    const Computed got = figuresOf(analyseCounts(samples, c.options), c.options);
    double largest = 0.0;
    for (const auto& [key, expected] : c.numbers) {
        const auto found = got.numbers.find(key);
        ASSERT_NE(found, got.numbers.end()) << key << " not computed";
        const std::optional<double>& value = found->second;
        // This has to end the test on a mismatch, since the value is dereferenced below once the
        // reference is known to have one.
        ASSERT_EQ(value.has_value(), expected.has_value()) << key;
        if (!expected)
            continue;
        const double difference = std::fabs(*value - *expected);
        EXPECT_LE(difference, std::max(1e-6 * std::fabs(*expected), floorOf(key)))
            << key << ": " << *value << ", reference " << *expected;
        // A reference of 0 has no relative difference and would divide by zero, so it does not
        // enter the largest one.
        if (*expected != 0.0)
            largest = std::max(largest, difference / std::fabs(*expected));
    }
    for (const auto& [key, expected] : c.words) {
        const auto found = got.words.find(key);
        ASSERT_NE(found, got.words.end()) << key << " not computed";
        EXPECT_EQ(found->second, expected) << key;
    }
    // Nothing computed that the script does not know.
    for (const auto& [key, value] : got.numbers)
        EXPECT_TRUE(c.numbers.contains(key)) << key << " missing from the reference";
    RecordProperty("largest_relative_difference", std::to_string(largest));
    std::printf("%s: largest relative difference %.3g\n", c.name.c_str(), largest);
}

// The truth inside 3 sigma of each parameter the kept model fits (a fallback
// gives another model, whose figures the truth is not of).
class ModelsTruth : public ::testing::TestWithParam<ModelsCase> {};

TEST_P(ModelsTruth, WithinThreeSigma)
{
    const ModelsCase& c = GetParam();
    const ExactSamples samples{c.times, c.counts, true};
    const CountingAnalysis a = analyseCounts(samples, c.options);
    // keptCases chose by the script's words; these checks ask the same of the analysis itself
    // before its components are read.
    ASSERT_EQ(a.backgroundFallback, BackgroundFallback::none);
    ASSERT_EQ(a.twoComponentFallback, TwoComponentFallback::none);
    ASSERT_EQ(a.model.outcome, ModelOutcome::converged);
    // Counts the comparisons made, so that a case whose truths are all skipped fails at the end.
    int checked = 0;
    for (const auto& [key, truth] : c.truth) {
        double value = 0.0;
        double sigma = 0.0;
        if (key == "background") {
            if (a.model.shape.background != BackgroundKind::fitted)
                continue;
            value = a.model.background;
            sigma = a.model.estimates.backgroundError.value();
        } else {
            // Any key but background and half_life1 is taken as the second half-life, so a new
            // kind of truth needs its own branch here.
            const std::size_t k = key == "half_life1" ? 0 : 1;
            const DecayEstimate& e = a.model.estimates.components.at(k);
            value = e.halfLife.value();
            sigma = e.halfLifeError.value();
            // With parts present, the fit's own sigma leaves out the uncertainty of the fixed
            // background; combined includes it and is the one to judge by.
            if (k < a.model.halfLifeErrorParts.size())
                sigma = a.model.halfLifeErrorParts[k].combined.value();
        }
        EXPECT_LE(std::fabs(value - truth), 3.0 * sigma)
            << key << ": " << value << " +- " << sigma << ", truth " << truth;
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

// The case's name becomes part of the test's name, so it may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ModelsReference, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return info.param.name; });
INSTANTIATE_TEST_SUITE_P(Cases, ModelsTruth, ::testing::ValuesIn(keptCases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
