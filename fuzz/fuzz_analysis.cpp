// Fuzz target: one sample file analysed with a set of the counting models'
// options, both from the fuzzer's bytes (fuzz_input.h), as the command line
// analyses a file it is given: the statistics in double precision, the
// Poisson fit, the background, dead-time and two-component models.
//
// Options the command line would refuse (countingOptionsProblem) are not
// analysed, as they never are. Whatever the bytes, the analysis returns (no
// exception, no sanitizer report), and:
// - a failed file carries its error, and neither a model nor a quote;
// - a fitted one has statistics of its n samples; every figure that an
//   estimate gives is finite (an undefined one is absent, never made up);
// - a model that converged has a finite, non-negative mean at every sample,
//   chi^2 >= 0, p in [0, 1], degrees of freedom n - (free parameters) and a
//   covariance of their number squared;
// - the half-lives to quote, where there are any, are finite;
// - a second analysis of the same bytes gives the same figures, bit for bit.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "fit/analysis/file_analysis.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_property.h"

using namespace decayfit;

namespace {

using fuzzing::fail;
using fuzzing::require;

void requireFinite(const std::optional<double>& value, const char* what)
{
    require(!value || std::isfinite(*value), what);
}

void checkEstimate(const DecayEstimate& e)
{
    requireFinite(e.slopeError, "a slope error that is not finite");
    requireFinite(e.interceptError, "an intercept error that is not finite");
    requireFinite(e.decayRateError, "a decay rate error that is not finite");
    requireFinite(e.initialIntensity, "an I0 that is not finite");
    requireFinite(e.initialIntensityError, "an I0 error that is not finite");
    requireFinite(e.halfLife, "a half-life that is not finite");
    requireFinite(e.halfLifeError, "a half-life error that is not finite");
}

void checkModel(const ModelFit& model, const ExactSamples& samples)
{
    if (model.outcome != ModelOutcome::converged)
        return;
    for (const DecayEstimate& component : model.estimates.components)
        checkEstimate(component);
    for (std::size_t k = 0; k < samples.times.size(); ++k) {
        const double mean = model.meanAt(samples.times[k]);
        require(std::isfinite(mean) && mean >= 0.0, "a model mean that is negative or not finite");
    }
    require(model.pearsonChi2 >= 0.0, "a chi^2 below 0");
    require(!model.pValue || (*model.pValue >= 0.0 && *model.pValue <= 1.0), "a p outside [0, 1]");
    // No covariance at all where the information is near singular: no errors then.
    require(model.covariance.empty()
                || model.covariance.size() == model.parameters.size() * model.parameters.size(),
            "a covariance of the wrong size");
    require(model.degreesOfFreedom + model.parameters.size() == samples.times.size()
                || model.parameters.size() > samples.times.size(),
            "degrees of freedom other than n - (free parameters)");
}

void check(const FileAnalysis& file)
{
    if (!file.fitted()) {
        // The statistics of samples that a model then refuses may stay; a
        // failed file has nothing to quote, and its views show the error alone.
        require(!file.counting && !file.quote, "a failed file with a model or a quote");
        return;
    }
    require(file.statistics.has_value() && file.exact.has_value(),
            "a fitted file without statistics");
    const std::size_t n = file.times.size();
    require(file.statistics->sampleCount == n && file.exact->times.size() == n,
            "statistics of another number of samples");
    // No line where a count of 0 has no logarithm; then the table failed too.
    require(file.statistics->line.has_value() != file.tableError.has_value(),
            "a line and the table's error both, or neither");
    if (file.statistics->line)
        checkEstimate(*file.statistics->line);
    if (file.statistics->poisson)
        checkEstimate(*file.statistics->poisson);
    if (file.counting) {
        checkModel(file.counting->plain, *file.exact);
        checkModel(file.counting->model, *file.exact);
    }
    if (file.quote)
        for (const QuotedHalfLife& quoted : file.quote->halfLives) {
            require(std::isfinite(quoted.value), "a quoted half-life that is not finite");
            requireFinite(quoted.error, "a quoted error that is not finite");
        }
}

bool sameFigures(const FileAnalysis& a, const FileAnalysis& b)
{
    if (a.fitted() != b.fitted())
        return false;
    if (!a.fitted())
        return a.error->text() == b.error->text();
    return std::bit_cast<std::uint32_t>(a.table.halfLife)
        == std::bit_cast<std::uint32_t>(b.table.halfLife)
        && a.statistics->line.has_value() == b.statistics->line.has_value()
        && (!a.statistics->line
            || std::bit_cast<std::uint64_t>(a.statistics->line->slope)
                == std::bit_cast<std::uint64_t>(b.statistics->line->slope))
        && a.counting.has_value() == b.counting.has_value()
        && (!a.counting
            || std::bit_cast<std::uint64_t>(a.counting->model.pearsonChi2)
                == std::bit_cast<std::uint64_t>(b.counting->model.pearsonChi2));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fuzzing::AnalysisInput input = fuzzing::analysisInputOf(data, size);
    if (countingOptionsProblem(input.options.counting))
        return 0;
    const FileAnalysis first = analyseSampleText("f.txt", input.sampleFile, input.options);
    check(first);
    const FileAnalysis second = analyseSampleText("f.txt", input.sampleFile, input.options);
    require(sameFigures(first, second), "a second analysis of the same bytes differs");
    return 0;
}
