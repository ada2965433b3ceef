#include "fit/numerics/model_starts.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace decayfit {

namespace {

// ln A at `origin` and lambda of a line on ln y; nothing where there is no
// line (fewer than two samples at two times).
std::optional<std::pair<double, double>> atOrigin(const StraightLine& line, double origin)
{
    if (!(line.sxx > 0.0) || !std::isfinite(line.slope))
        return std::nullopt;
    return std::pair{line.meanY + line.slope * (origin - line.meanX), -line.slope};
}

// The line through (x, ln v) of the positive v, at `origin`.
std::optional<std::pair<double, double>> lineThrough(std::span<const double> times,
                                                     std::span<const double> values, double origin)
{
    std::vector<double> x;
    std::vector<double> lnV;
    for (std::size_t i = 0; i < times.size(); ++i)
        if (values[i] > 0.0 && std::isfinite(values[i])) {
            x.push_back(times[i]);
            lnV.push_back(std::log(values[i]));
        }
    if (x.size() < 2)
        return std::nullopt;
    return atOrigin(fitStraightLine(x, lnV), origin);
}

// A start for a model whose line fails: the mean level, and one e-folding
// over the times.
std::pair<double, double> roughStart(std::span<const double> times, std::span<const double> values)
{
    const auto [low, high] = std::minmax_element(times.begin(), times.end());
    double sum = 0.0;
    for (const double v : values)
        sum += std::max(v, 0.0);
    const double mean = std::max(sum / static_cast<double>(values.size()), 1.0);
    return {std::log(mean), 1.0 / (*high - *low)};
}

bool plainDecay(const ModelShape& shape)
{
    return shape.components == ComponentCount::one && shape.background == BackgroundKind::none
        && shape.deadTimeRatio == 0.0;
}

ModelStart plainStart(std::span<const double> times, std::span<const double> counts, double origin,
                      const StraightLine* lineOnLnY)
{
    ModelStart start;
    const auto line = lineOnLnY ? atOrigin(*lineOnLnY, origin) : lineThrough(times, counts, origin);
    const auto [lnA, rate] = line ? *line : roughStart(times, counts);
    start.lnAmplitudes = {lnA};
    start.rates = {rate};
    // Every count the same: the line is that level with a slope of 0, the
    // optimum exactly.
    start.optimum = counts[0] > 0.0
        && std::all_of(counts.begin(), counts.end(), [&](double y) { return y == counts[0]; });
    return start;
}

// The classic peeling for two components of the corrected counts z: a line
// through the later half of the samples, and one through what remains of
// the first third once that is taken away.
void peel(std::span<const double> times, const std::vector<double>& z, double origin,
          ModelStart& start)
{
    const std::size_t n = times.size();
    const auto rough = roughStart(times, z);
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return times[a] < times[b]; });
    std::vector<double> tailX;
    std::vector<double> tailZ;
    for (std::size_t k = n / 2; k < n; ++k) {
        tailX.push_back(times[order[k]]);
        tailZ.push_back(z[order[k]]);
    }
    auto slow = lineThrough(tailX, tailZ, origin).value_or(rough);
    if (!(slow.second > 0.0))
        slow.second = rough.second;
    std::vector<double> earlyX;
    std::vector<double> earlyRest;
    for (std::size_t k = 0; k < std::max<std::size_t>(2, n / 3); ++k) {
        const std::size_t i = order[k];
        earlyX.push_back(times[i]);
        earlyRest.push_back(z[i] - std::exp(slow.first - slow.second * (times[i] - origin)));
    }
    auto fast = lineThrough(earlyX, earlyRest, origin);
    if (!fast || !(fast->second > 1.5 * slow.second))
        // Nothing left above the tail's line: a guess three times faster
        // and as large.
        fast = std::pair{slow.first, 3.0 * slow.second};
    start.lnAmplitudes = {fast->first, slow.first};
    start.rates = {fast->second, slow.second};
}

}  // namespace

ModelStart startFor(const CountSeries& series, const ModelShape& shape, double fixedBackground,
                    const StraightLine* lineOnLnY)
{
    const std::span<const double> times = series.times;
    const std::span<const double> counts = series.counts;
    const double origin = series.range.first;
    if (plainDecay(shape))
        return plainStart(times, counts, origin, lineOnLnY);
    const std::size_t n = times.size();
    std::vector<double> z(n);
    double lowest = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < n; ++i) {
        z[i] = correctedCount(counts[i], shape.deadTimeRatio);
        lowest = std::min(lowest, z[i]);
    }
    ModelStart start;
    if (shape.background == BackgroundKind::fixed)
        start.background = fixedBackground;
    else if (shape.background == BackgroundKind::fitted)
        start.background = 0.25 * std::max(lowest, 0.0);  // below every sample
    for (double& v : z)
        v -= start.background;

    if (shape.components == ComponentCount::two) {
        peel(times, z, origin, start);
        return start;
    }
    const auto rough = roughStart(times, z);
    const auto line = lineThrough(times, z, origin).value_or(rough);
    start.lnAmplitudes = {line.first};
    start.rates = {line.second > 0.0 ? line.second : rough.second};
    return start;
}

ModelFit fitPlainDecay(const CountSeries& series, const StraightLine* lineOnLnY)
{
    const ModelShape plain;
    const ModelStart start = startFor(series, plain, 0.0, lineOnLnY);
    return fitPoissonModel(series, plain, start, 0.0).fit;
}

}  // namespace decayfit
