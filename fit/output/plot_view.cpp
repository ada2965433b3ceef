#include "fit/output/plot_view.h"

#include <algorithm>
#include <cmath>

#include "fit/text/measured_text.h"
#include "runtime/shown_text.h"

namespace decayfit {

namespace {

// What the legend says of the figures: the text's figures, T with its unit
// (the intensities' is the axis's, and would make every entry longer).
class LegendWords {
public:
    explicit LegendWords(const FileAnalysis& file)
        : unit_(shownText(file.options.timeUnit)), quote_(file.quote)
    {}

    static std::string intensity(double value, std::optional<double> error)
    {
        return formatMeasured(value, error);
    }
    std::string halfLife(const std::optional<double>& value, std::optional<double> error) const
    {
        if (!value)
            return "не определено";
        return formatMeasured(*value, error) + (unit_.empty() ? "" : " " + unit_);
    }
    // The law of an estimate, its entry headed `name` and its amplitude named
    // `amplitude`, with the quote's error of T where it is the law quoted
    // (`quoted` its index among the quote's half-lives).
    DecayPlot::Law law(const std::string& name, const std::string& amplitude, const std::string& n,
                       const DecayEstimate& fit, QuoteSource source, std::size_t quoted) const
    {
        std::optional<double> error = fit.halfLifeError;
        if (quote_ && quote_->source == source && quoted < quote_->halfLives.size())
            error = quote_->halfLives[quoted].error;
        const double nowhere = std::nan("");
        return DecayPlot::Law{fit.initialIntensity.value_or(nowhere), fit.decayRate,
                              name + ": " + amplitude + n + " = "
                                  + (fit.initialIntensity ? intensity(*fit.initialIntensity,
                                                                      fit.initialIntensityError)
                                                          : std::string("не определено"))
                                  + ", T" + n + " = " + halfLife(fit.halfLife, error)};
    }

private:
    std::string unit_;
    const std::optional<Quote>& quote_;
};

// The curves of a counting model: its components as laws, its background
// level, its sum sampled finely enough to look smooth, and the residuals.
DecayPlot::CountingModel modelCurvesOf(const FileAnalysis& file, const LegendWords& words)
{
    const CountingAnalysis& analysis = *file.counting;
    const ExactSamples& samples = *file.exact;
    const ModelFit& model = analysis.model;
    DecayPlot::CountingModel curves;
    const std::size_t count = model.estimates.components.size();
    for (std::size_t k = 0; k < count; ++k)
        curves.components.push_back(
            words.law(count > 1 ? "Компонента " + std::to_string(k + 1) : "Компонента", "A",
                      count > 1 ? std::to_string(k + 1) : "", model.estimates.components[k],
                      QuoteSource::model, k));
    if (model.shape.background != BackgroundKind::none) {
        curves.background = model.background;
        const std::optional<double> error = model.shape.background == BackgroundKind::fitted
            ? model.estimates.backgroundError
            : std::optional(analysis.backgroundError);
        curves.backgroundLegend = "Фон: B = " + words.intensity(model.background, error);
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
    const LegendWords words(file);
    DecayPlot plot;
    plot.title = title.empty() ? shownFileName(file.name) : shownText(title);
    plot.timeUnit = shownText(file.options.timeUnit);
    plot.times = file.times;
    plot.intensities = file.intensities;
    plot.counts = file.statistics->poissonOutcome != PoissonOutcome::notCounts;
    // The statistics' laws, so that the legend shows what the text does.
    if (file.statistics->line)
        plot.leastSquares =
            words.law("МНК по ln y", "I0", "", *file.statistics->line, QuoteSource::line, 0);
    else
        // A count of 0 has no ln: no line to draw, and the legend says why.
        plot.leastSquares = {std::nan(""), std::nan(""), "МНК по ln y: не определена (отсчёт 0)"};
    if (const auto& poisson = file.statistics->poisson;
        poisson && poisson->initialIntensity && poisson->halfLife)
        plot.poisson = words.law("Пуассон (МП)", "I0", "", *poisson, QuoteSource::poisson, 0);
    if (file.counting && file.counting->model.outcome == ModelOutcome::converged)
        plot.model = modelCurvesOf(file, words);
    return plot;
}

}  // namespace decayfit
