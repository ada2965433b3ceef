#include "fit/output/quote_text.h"

#include "fit/text/figure_words.h"
#include "fit/text/measured_text.h"

namespace decayfit {

namespace {

std::string shapeText(const ModelShape& shape)
{
    std::string text =
        shape.components == ComponentCount::two ? "две компоненты" : "одна компонента";
    if (shape.background == BackgroundKind::fixed)
        text += ", фон задан";
    if (shape.background == BackgroundKind::fitted)
        text += ", фон — свободный параметр";
    if (shape.deadTimeRatio > 0.0)
        text += ", мёртвое время";
    return text;
}

std::string backgroundDroppedText(BackgroundFallback fallback)
{
    switch (fallback) {
    case BackgroundFallback::singularInformation:
        return "фон не подогнан: отсчёты не отличают его от закона распада (информационная "
               "матрица почти вырождена); T — без фона";
    case BackgroundFallback::notConverged:
        return "фон не подогнан: подгонка с ним не сошлась; T — без фона";
    case BackgroundFallback::none:
        break;
    }
    return {};
}

std::string componentsMergedText(TwoComponentFallback fallback)
{
    switch (fallback) {
    case TwoComponentFallback::singularInformation:
        return "две компоненты не разделились (информационная матрица почти вырождена): T — одной "
               "компоненты";
    case TwoComponentFallback::notDecaying:
        return "две компоненты не разделились (одна из них не распадается): T — одной компоненты";
    case TwoComponentFallback::componentUndetermined:
        return "две компоненты не разделились (одна из них гаснет за один отсчёт, отсчёты не "
               "определяют её период): T — одной компоненты";
    case TwoComponentFallback::halfLivesClose:
        return "две компоненты не разделились (периоды близки, их интервалы перекрываются): T — "
               "одной компоненты";
    case TwoComponentFallback::notConverged:
        return "две компоненты не разделились (подгонка не сошлась): T — одной компоненты";
    case TwoComponentFallback::none:
        break;
    }
    return {};
}

std::string poorFitText(const FileAnalysis& file)
{
    const std::optional<double>* chi2 = nullptr;
    const std::optional<double>* p = nullptr;
    if (file.counting) {
        chi2 = &file.counting->model.pearsonChi2PerDegree;
        p = &file.counting->model.pValue;
    } else if (file.statistics->poisson) {
        chi2 = &file.statistics->poisson->pearsonChi2PerDegree;
        p = &file.statistics->poisson->pValue;
    }
    std::string text = "закон плохо описывает отсчёты";
    if (chi2 && *chi2 && p && *p)
        text += " (χ²/ν = " + formatRounded(**chi2, 3) + ", " + pValueText(**p) + ")";
    return text
        + ": σ умножена на √(χ²/ν); проверьте фон, мёртвое время счётчика или вторую "
          "компоненту";
}

}  // namespace

std::string quoteSourceText(const Quote& quote)
{
    switch (quote.source) {
    case QuoteSource::line:
        return "прямая МНК по ln y";
    case QuoteSource::poisson:
        return "пуассоновская подгонка";
    case QuoteSource::model:
        break;
    }
    return "модель: " + shapeText(quote.shape);
}

std::string intervalMethodText(IntervalMethod method)
{
    switch (method) {
    case IntervalMethod::student:
        return "по Стьюденту";
    case IntervalMethod::profileLikelihood:
        return "профиль правдоподобия";
    case IntervalMethod::wald:
        break;
    }
    return "T ± 1.96 σ";
}

std::string errorScaleText(const Quote& quote)
{
    if (!quote.errorScale || quote.poorFit)
        return {};
    return "σ умножена на √(χ²/ν) = " + formatRounded(*quote.errorScale, 3)
        + ": отсчёты разбросаны больше, чем у пуассоновских";
}

std::vector<std::string> quoteWarningTexts(const FileAnalysis& file)
{
    std::vector<std::string> texts;
    if (!file.quote)
        return texts;
    for (const QuoteWarning warning : file.quote->warnings) {
        switch (warning) {
        case QuoteWarning::poorFit:
            texts.push_back(poorFitText(file));
            break;
        case QuoteWarning::backgroundDropped:
            texts.push_back(backgroundDroppedText(file.counting->backgroundFallback));
            break;
        case QuoteWarning::componentsMerged:
            texts.push_back(componentsMergedText(file.counting->twoComponentFallback));
            break;
        case QuoteWarning::intervalUnbounded:
            texts.push_back("интервал наклона содержит 0: распад в пределах погрешности не виден");
            break;
        case QuoteWarning::noErrorWithTwoSamples:
            texts.push_back("при n = 2 погрешность T не определена: нужно больше отсчётов");
            break;
        case QuoteWarning::backgroundPoorlyDetermined:
            texts.push_back("σ(B) больше |B|: фон остаётся в модели (без него T было бы смещено), "
                            "но известен плохо; измерьте фон отдельно и дайте его в --background");
            break;
        }
    }
    return texts;
}

std::string noQuoteReason(const FileAnalysis& file)
{
    if (file.counting && file.counting->model.outcome != ModelOutcome::converged)
        return "подгонка модели не сошлась";
    // A converged fit without a quote sits at a degenerate optimum.
    if (file.counting)
        return "отсчёты не определяют период: закон над фоном держится на одном отсчёте или "
               "гаснет сразу за ним (оптимум вырожден)";
    if (file.statistics && file.statistics->poissonOutcome == PoissonOutcome::notConverged)
        return "пуассоновская подгонка не сошлась";
    return "наклон равен 0";
}

std::string quoteModelName(const Quote& quote)
{
    switch (quote.source) {
    case QuoteSource::line:
        return "line";
    case QuoteSource::poisson:
        return "poisson";
    case QuoteSource::model:
        break;
    }
    std::string name = "poisson";
    if (quote.shape.background == BackgroundKind::fixed)
        name += "+fixed_background";
    if (quote.shape.background == BackgroundKind::fitted)
        name += "+fitted_background";
    if (quote.shape.deadTimeRatio > 0.0)
        name += "+dead_time";
    if (quote.shape.components == ComponentCount::two)
        name += "+two_components";
    return name;
}

}  // namespace decayfit
