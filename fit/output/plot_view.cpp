#include "fit/output/plot_view.h"

#include <algorithm>
#include <limits>

#include "runtime/shown_text.h"

namespace decayfit {

namespace {

// A fit's law as the plot draws it and its legend names it.
DecayPlot::Law lawOf(const DecayEstimate& fit)
{
    const double nowhere = std::numeric_limits<double>::quiet_NaN();
    return DecayPlot::Law{fit.initialIntensity.value_or(nowhere), fit.decayRate,
                          fit.halfLife.value_or(nowhere), fit.halfLifeError,
                          fit.initialIntensityError};
}

// The curves of a counting model: its components as laws, its background
// level, its sum sampled finely enough to look smooth, and the residuals.
DecayPlot::CountingModel modelCurvesOf(const CountingAnalysis& analysis,
                                       const ExactSamples& samples)
{
    const ModelFit& model = analysis.model;
    DecayPlot::CountingModel curves;
    for (const DecayEstimate& component : model.estimates.components)
        curves.components.push_back(lawOf(component));
    if (model.shape.background != BackgroundKind::none) {
        curves.background = model.background;
        curves.backgroundError = model.shape.background == BackgroundKind::fitted
            ? model.estimates.backgroundError
            : std::optional(analysis.backgroundError);
    }
    const auto [first, last] = std::minmax_element(samples.times.begin(), samples.times.end());
    constexpr int steps = 400;
    for (int k = 0; k <= steps; ++k) {
        const double x = *first + (*last - *first) * k / steps;
        curves.sumTimes.push_back(x);
        curves.sum.push_back(model.meanAt(x));
    }
    for (std::size_t k = 0; k < samples.times.size(); ++k)
        curves.residuals.push_back(model.residualAt(samples.times[k], samples.intensities[k]));
    return curves;
}

}  // namespace

DecayPlot decayPlotOf(const FileAnalysis& file, const std::string& title)
{
    DecayPlot plot;
    plot.title = title.empty() ? shownFileName(file.name) : shownText(title);
    plot.timeUnit = shownText(file.options.timeUnit);
    plot.times = file.times;
    plot.intensities = file.intensities;
    plot.counts = file.statistics->poissonOutcome != PoissonOutcome::notCounts;
    // The statistics' laws, so that the legend shows what the text does.
    plot.leastSquares = lawOf(file.statistics->line);
    if (const auto& poisson = file.statistics->poisson;
        poisson && poisson->initialIntensity && poisson->halfLife)
        plot.poisson = lawOf(*poisson);
    if (file.counting && file.counting->model.outcome == ModelOutcome::converged)
        plot.model = modelCurvesOf(*file.counting, *file.exact);
    return plot;
}

}  // namespace decayfit
