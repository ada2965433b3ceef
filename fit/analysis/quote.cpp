#include "fit/analysis/quote.h"

#include <algorithm>
#include <cmath>

#include "fit/numerics/line_statistics.h"

namespace decayfit {

namespace {

// The two-sided 95 % point of the normal distribution.
constexpr double wald95 = 1.959963984540054;

// The ends of a bounded interval, or nothing.
void setEnds(QuotedHalfLife& t, const HalfLifeInterval& interval)
{
    if (interval.kind == HalfLifeInterval::Kind::bounded) {
        t.low95 = interval.low;
        t.high95 = interval.high;
    }
}

std::optional<Quote> lineQuote(const DecayStatistics& s)
{
    if (!s.line || !s.line->halfLife)
        return std::nullopt;
    const LogLineFit& line = *s.line;
    Quote quote;
    quote.source = QuoteSource::line;
    quote.intervalMethod = IntervalMethod::student;
    // The sandwich's error: the scatter of ln y of rates made of counts
    // grows along the decay, and the residuals' pooled one then understates
    // the slope's (within 1 sigma in 0.56 of the rates' files, 0.65 so).
    const bool sandwich = line.sandwichHalfLifeError.has_value();
    QuotedHalfLife t{*line.halfLife, sandwich ? line.sandwichHalfLifeError : line.halfLifeError,
                     std::nullopt, std::nullopt};
    const HalfLifeInterval& interval = sandwich ? line.sandwichHalfLife95 : line.halfLife95;
    setEnds(t, interval);
    if (interval.kind == HalfLifeInterval::Kind::twoRays)
        quote.warnings.push_back(QuoteWarning::intervalUnbounded);
    if (s.sampleCount < 3)
        quote.warnings.push_back(QuoteWarning::noErrorWithTwoSamples);
    quote.halfLives.push_back(t);
    return quote;
}

// The half-life of component k of a likelihood fit: sigma(T) from the
// information times sqrt(chi^2/nu) where that is above 1, with S's part for
// a fixed background; the profile's interval, or Wald's on lambda where a
// profile fit failed. Nothing where the counts do not determine T.
std::optional<QuotedHalfLife> likelihoodHalfLife(const ModelFit& m, std::size_t k, Quote& quote)
{
    const DecayEstimate& e = m.estimates.components[k];
    if (!e.halfLife || !e.halfLifeError || !e.decayRateError || k >= m.halfLifeProfiles.size())
        return std::nullopt;
    const HalfLifeProfile& profile = m.halfLifeProfiles[k];
    if (profile.evaluated && !profile.determined)
        return std::nullopt;
    const double scale = std::sqrt(m.dispersion);
    QuotedHalfLife t{*e.halfLife, *e.halfLifeError * scale, std::nullopt, std::nullopt};
    HalfLifeInterval interval = profile.interval;
    if (!profile.evaluated) {
        const double spread = wald95 * scale * *e.decayRateError;
        interval = halfLifeInterval(e.slope - spread, e.slope + spread);
        quote.intervalMethod = IntervalMethod::wald;
    }
    setEnds(t, interval);
    if (interval.kind == HalfLifeInterval::Kind::twoRays) {
        // No decay rate within the error: T is bounded below only.
        if (e.decayRate > 0.0 && std::isfinite(interval.high))
            t.low95 = interval.high;
        quote.warnings.push_back(QuoteWarning::intervalUnbounded);
    }
    if (m.shape.background == BackgroundKind::fixed) {
        const std::optional<double> fromS =
            k < m.halfLifeErrorParts.size() ? m.halfLifeErrorParts[k].fromBackground : std::nullopt;
        if (!fromS)
            return std::nullopt;
        // S's part is the background's own: not scaled, and added to each
        // side of the interval in quadrature.
        t.error = std::hypot(*t.error, *fromS);
        const double part = wald95 * *fromS;
        if (t.low95)
            t.low95 = t.value - std::hypot(t.value - *t.low95, part);
        if (t.high95)
            t.high95 = t.value + std::hypot(*t.high95 - t.value, part);
    }
    return t;
}

// The quote of a likelihood fit, the plain decay's or a model's.
std::optional<Quote> likelihoodQuote(const ModelFit& m, QuoteSource source)
{
    if (m.outcome != ModelOutcome::converged)
        return std::nullopt;
    Quote quote;
    quote.source = source;
    quote.shape = m.shape;
    quote.intervalMethod = IntervalMethod::profileLikelihood;
    quote.poorFit = m.pValue && m.poorFit;
    if (m.dispersion > 1.0)
        quote.errorScale = std::sqrt(m.dispersion);
    for (std::size_t k = 0; k < m.estimates.components.size(); ++k) {
        const std::optional<QuotedHalfLife> t = likelihoodHalfLife(m, k, quote);
        if (!t)
            return std::nullopt;
        quote.halfLives.push_back(*t);
    }
    std::sort(quote.halfLives.begin(), quote.halfLives.end(),
              [](const QuotedHalfLife& x, const QuotedHalfLife& y) { return x.value < y.value; });
    if (quote.poorFit)
        quote.warnings.push_back(QuoteWarning::poorFit);
    return quote;
}

std::optional<Quote> modelQuote(const CountingAnalysis& a)
{
    std::optional<Quote> quote = likelihoodQuote(a.model, QuoteSource::model);
    if (!quote)
        return quote;
    if (a.backgroundFallback != BackgroundFallback::none)
        quote->warnings.push_back(QuoteWarning::backgroundDropped);
    if (a.twoComponentFallback != TwoComponentFallback::none)
        quote->warnings.push_back(QuoteWarning::componentsMerged);
    const std::optional<double>& sigmaB = a.model.estimates.backgroundError;
    if (a.model.shape.background == BackgroundKind::fitted && sigmaB
        && !(*sigmaB <= std::fabs(a.model.background)))
        quote->warnings.push_back(QuoteWarning::backgroundPoorlyDetermined);
    return quote;
}

}  // namespace

std::optional<Quote> quoteOf(const DecayStatistics& statistics, const CountingAnalysis* counting)
{
    if (counting)
        return modelQuote(*counting);
    switch (statistics.poissonOutcome) {
    case PoissonOutcome::converged:
        return likelihoodQuote(*statistics.plainFit, QuoteSource::poisson);
    case PoissonOutcome::notConverged:
        // Counts whose Poisson fit failed: the line on ln y weighs them
        // wrongly, so it is no figure to quote in its place.
        return std::nullopt;
    case PoissonOutcome::notCounts:
        break;
    }
    return lineQuote(statistics);
}

}  // namespace decayfit
