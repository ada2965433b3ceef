#include "fit/analysis/suspicious_samples.h"

#include <cmath>
#include <string>

#include "fit/text/figure_words.h"
#include "fit/text/measured_text.h"

namespace decayfit {

namespace {

// A measurement's times are read off a clock in order, so any time below the
// one before it is a slip. Where most steps go back, the times are falling
// counts: the two columns are swapped (a decay read backwards fits a
// plausible law, with p as good as the real one). Equal times are two
// readings at one moment, which is no slip.
std::optional<FileWarning> timesGoingBack(const ExactSamples& samples)
{
    const std::vector<double>& t = samples.times;
    std::vector<std::size_t> back;  // the samples whose time is below the one before
    std::size_t steps = 0;
    for (std::size_t k = 1; k < t.size(); ++k) {
        if (t[k] == t[k - 1])
            continue;
        ++steps;
        if (t[k] < t[k - 1])
            back.push_back(k);
    }
    if (back.empty())
        return std::nullopt;
    if (2 * back.size() > steps) {
        const double percent =
            std::round(100.0 * static_cast<double>(back.size()) / static_cast<double>(steps));
        return FileWarning{WarningKind::timesNotIncreasing,
                           "время убывает от отсчёта к отсчёту почти везде (в "
                               + formatValue(percent)
                               + " % случаев): похоже, столбцы перепутаны "
                                 "местами — в каждой паре сначала время, потом интенсивность"};
    }
    return FileWarning{WarningKind::timesNotIncreasing,
                       "время идёт назад у отсчётов " + sampleList(back)
                           + " (меньше, чем у предыдущего): отсчёты не по порядку или в паре "
                             "перепутаны числа"};
}

// A decay's intensities fall: a half-life below 0 is growth, within its
// error or beyond it. Either way the file is not the decay it should be
// (the columns swapped, another file, a background alone).
std::optional<FileWarning> intensitiesGrowing(const std::optional<Quote>& quote)
{
    if (!quote)
        return std::nullopt;
    for (const QuotedHalfLife& t : quote->halfLives)
        if (t.value < 0.0)
            return FileWarning{WarningKind::intensitiesGrow,
                               "T < 0: интенсивности растут со временем, а при распаде они "
                               "убывают — тот ли это файл и не перепутаны ли столбцы?"};
    return std::nullopt;
}

}  // namespace

std::vector<FileWarning> suspiciousSamples(const ExactSamples& samples,
                                           const std::optional<Quote>& quote)
{
    std::vector<FileWarning> warnings;
    for (auto warning : {timesGoingBack(samples), intensitiesGrowing(quote)})
        if (warning)
            warnings.push_back(std::move(*warning));
    return warnings;
}

}  // namespace decayfit
