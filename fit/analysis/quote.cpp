#include "fit/analysis/quote.h"

#include <algorithm>
#include <cmath>

namespace decayfit {

namespace {

// The two-sided 95 % point of the normal distribution.
constexpr double wald95 = 1.959963984540054;

QuotedHalfLife waldHalfLife(double value, std::optional<double> error)
{
    QuotedHalfLife t{value, error, std::nullopt, std::nullopt};
    if (error && std::isfinite(*error)) {
        t.low95 = value - wald95 * *error;
        t.high95 = value + wald95 * *error;
    }
    return t;
}

std::optional<Quote> lineQuote(const DecayStatistics& s)
{
    const LogLineFit& line = s.line;
    if (!line.halfLife)
        return std::nullopt;
    Quote quote;
    quote.source = QuoteSource::line;
    quote.intervalMethod = IntervalMethod::student;
    QuotedHalfLife t{*line.halfLife, line.halfLifeError, std::nullopt, std::nullopt};
    if (line.halfLife95.kind == HalfLifeInterval::Kind::bounded) {
        t.low95 = line.halfLife95.low;
        t.high95 = line.halfLife95.high;
    } else if (line.halfLife95.kind == HalfLifeInterval::Kind::twoRays) {
        quote.warnings.push_back(QuoteWarning::intervalUnbounded);
    }
    if (s.sampleCount < 3)
        quote.warnings.push_back(QuoteWarning::noErrorWithTwoSamples);
    quote.halfLives.push_back(t);
    return quote;
}

std::optional<Quote> poissonQuote(const PoissonFit& p)
{
    if (!p.halfLife)
        return std::nullopt;
    Quote quote;
    quote.source = QuoteSource::poisson;
    quote.intervalMethod = IntervalMethod::wald;
    quote.poorFit = p.pValue && p.poorFit && p.scaled;
    const DecayEstimate& e = quote.poorFit ? *p.scaled : p;
    quote.halfLives.push_back(waldHalfLife(*p.halfLife, e.halfLifeError));
    if (quote.poorFit)
        quote.warnings.push_back(QuoteWarning::poorFit);
    return quote;
}

// sigma(T) of component k, with S's part for a fixed background, scaled
// where the fit is poor (S's part is not: it is the background's own).
std::optional<double> modelError(const ModelFit& m, std::size_t k, bool scaled)
{
    const DecayEstimate& fitted = scaled ? m.scaled->components[k] : m.estimates.components[k];
    if (m.shape.background != BackgroundKind::fixed || k >= m.halfLifeErrorParts.size())
        return fitted.halfLifeError;
    const std::optional<double>& fromS = m.halfLifeErrorParts[k].fromBackground;
    if (!fitted.halfLifeError || !fromS)
        return std::nullopt;
    return std::hypot(*fitted.halfLifeError, *fromS);
}

std::optional<Quote> modelQuote(const CountingAnalysis& a)
{
    const ModelFit& m = a.model;
    if (m.outcome != ModelOutcome::converged)
        return std::nullopt;
    Quote quote;
    quote.source = QuoteSource::model;
    quote.shape = m.shape;
    quote.intervalMethod = IntervalMethod::wald;
    quote.poorFit = m.pValue && m.poorFit && m.scaled;
    for (std::size_t k = 0; k < m.estimates.components.size(); ++k) {
        const std::optional<double>& t = m.estimates.components[k].halfLife;
        if (!t)
            return std::nullopt;
        quote.halfLives.push_back(waldHalfLife(*t, modelError(m, k, quote.poorFit)));
    }
    std::sort(quote.halfLives.begin(), quote.halfLives.end(),
              [](const QuotedHalfLife& x, const QuotedHalfLife& y) { return x.value < y.value; });
    if (quote.poorFit)
        quote.warnings.push_back(QuoteWarning::poorFit);
    if (a.backgroundFallback != BackgroundFallback::none)
        quote.warnings.push_back(QuoteWarning::backgroundDropped);
    if (a.twoComponentFallback != TwoComponentFallback::none)
        quote.warnings.push_back(QuoteWarning::componentsMerged);
    return quote;
}

}  // namespace

std::optional<Quote> quoteOf(const DecayStatistics& statistics, const CountingAnalysis* counting)
{
    if (counting)
        return modelQuote(*counting);
    switch (statistics.poissonOutcome) {
    case PoissonOutcome::converged:
        return poissonQuote(*statistics.poisson);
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
