// The number to quote: of every figure a file's analysis gives, the one
// result a student copies into a report. It is the model the options ask for
// (a background, dead time, two components), else the Poisson fit for
// counts, else the line on ln y; its error holds every part the model knows
// (the background's S), scaled by sqrt(chi^2/nu) where the fit is poor.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "fit/numerics/counting_models.h"
#include "fit/numerics/decay_statistics.h"

namespace decayfit {

enum class QuoteSource {
    line,     // the least-squares line on ln y: the intensities are no counts
    poisson,  // the Poisson fit of the plain law
    model,    // the counting model asked for, or what its fallbacks left
};

enum class IntervalMethod {
    student,            // the line's slope interval through Student's t
    profileLikelihood,  // where -2 ln L rises by chi^2(0.95, 1) over its minimum
    wald,               // T -/+ 1.96 sigma(T)
};

struct QuotedHalfLife {
    double value = 0.0;           // T, in the unit of the times
    std::optional<double> error;  // sigma(T): none for n = 2 on the line
    std::optional<double> low95;  // the 95 % interval, where it is bounded
    std::optional<double> high95;
};

enum class QuoteWarning {
    poorFit,                // p < 0.01: the law describes the counts poorly
    backgroundDropped,      // a background asked for could not be fitted
    componentsMerged,       // two components asked for could not be told apart
    intervalUnbounded,      // the line's slope interval holds 0
    noErrorWithTwoSamples,  // n = 2: the line has no error
    // sigma(B) > |B| of a fitted background: measured apart, B would be
    // known better (it stays in the model: without it T would be biased)
    backgroundPoorlyDetermined,
};

struct Quote {
    QuoteSource source = QuoteSource::line;
    ModelShape shape;  // of the model quoted (the plain law for the line and the Poisson fit)
    std::vector<QuotedHalfLife> halfLives;  // ascending
    IntervalMethod intervalMethod = IntervalMethod::student;
    bool poorFit = false;
    std::vector<QuoteWarning> warnings;
    // sqrt(chi^2/nu), by which the errors and the profile's width were
    // multiplied, where it exceeds 1 (a scatter larger than Poisson's).
    std::optional<double> errorScale;
};

// The quote of a file's statistics and, where a model was asked for, its
// counting analysis; nothing where the fit asked for gives no half-life to
// quote (a model that did not converge, a slope of 0).
std::optional<Quote> quoteOf(const DecayStatistics& statistics, const CountingAnalysis* counting);

}  // namespace decayfit
