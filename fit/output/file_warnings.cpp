#include "fit/output/file_warnings.h"

#include "fit/output/quote_text.h"
#include "runtime/run_time_error.h"

namespace decayfit {

WarningWords wordsOf(WarningKind kind)
{
    switch (kind) {
    case WarningKind::itemsLeftOver:
        return {"items_left_over", "лишние элементы после n-й пары (десятичная запятая?)"};
    case WarningKind::largeDeadTimeCorrections:
        return {"large_dead_time_corrections", "поправка на мёртвое время больше 10 %"};
    case WarningKind::timesNotIncreasing:
        return {"times_not_increasing", "время идёт назад (столбцы или порядок перепутаны?)"};
    case WarningKind::intensitiesGrow:
        return {"intensities_grow", "интенсивности растут (T < 0)"};
    }
    return {"", ""};
}

WarningWords wordsOf(QuoteWarning warning)
{
    switch (warning) {
    case QuoteWarning::poorFit:
        return {"poor_fit", "закон плохо описывает отсчёты"};
    case QuoteWarning::backgroundDropped:
        return {"background_dropped", "фон не подогнан"};
    case QuoteWarning::componentsMerged:
        return {"components_merged", "две компоненты не разделились"};
    case QuoteWarning::intervalUnbounded:
        return {"interval_unbounded", "интервал наклона содержит 0"};
    case QuoteWarning::noErrorWithTwoSamples:
        return {"no_error_with_two_samples", "n = 2: погрешности нет"};
    case QuoteWarning::backgroundPoorlyDetermined:
        return {"background_poorly_determined", "σ(B) больше |B|"};
    }
    return {"", ""};
}

std::vector<ShownWarning> fileWarnings(const FileAnalysis& file)
{
    std::vector<ShownWarning> shown;
    for (const FileWarning& warning : file.warnings)
        shown.push_back({wordsOf(warning.kind), warning.text, true});
    if (!file.quote)
        return shown;
    // The quote's texts come in the order of its warnings.
    const std::vector<std::string> texts = quoteWarningTexts(file);
    for (std::size_t k = 0; k < texts.size() && k < file.quote->warnings.size(); ++k)
        shown.push_back({wordsOf(file.quote->warnings[k]), texts[k], false});
    return shown;
}

std::string warningMessage(const FileAnalysis& file, const ShownWarning& warning)
{
    if (warning.namesFile)
        return warning.text;
    const std::string name =
        file.name == "-" ? std::string(standardInputName) : inQuotes(file.name);
    return "в файле " + name + ": " + warning.text;
}

}  // namespace decayfit
