// The text view: the window's lines, then the statistics in words.
#include <cmath>
#include <string>

#include "fit/output/expected_text.h"
#include "fit/output/figure_names.h"
#include "fit/output/file_warnings.h"
#include "fit/output/quote_text.h"
#include "fit/output/result_views.h"
#include "fit/run/report.h"
#include "fit/text/figure_words.h"
#include "fit/text/measured_text.h"
#include "runtime/shown_text.h"

namespace decayfit {

namespace {

// Four and six blanks: the section titles stand at two, their items at four, and what belongs to
// an item at six. The refused and rescaled fits add two more to in2, so they read as nested under
// their caption.
const std::string in = "    ";
const std::string in2 = "      ";

// Of the line on ln y, which keeps two of n.
std::string lineDegrees(std::size_t n)
{
    // The count is unsigned, so n must be at least 2, or the difference wraps to a huge number.
    // Seven samples leave 5 degrees.
    return degreesOfFreedom(n - 2);
}

// Builds the view from strings. The functions for whole lines end each line with a newline and
// return an empty string where there is nothing to say, so they can be joined without checks;
// initialIntensityText, halfLifeText, quotedHalfLifeText and chi2Text return fragments for the
// caller to place in a line.
class TextWriter {
public:
    // The unit is made fit for showing once, here, and every figure takes it from unit_. Without
    // an exact analysis the intensities are not claimed to be counts.
    explicit TextWriter(const FileAnalysis& file)
        : file_(file), unit_(shownText(file.options.timeUnit)),
          counts_(file.exact && file.exact->wholeIntensities)
    {}

    void write(const TextSink& out) const;

private:
    std::string withUnit(const std::string& text) const
    {
        // Without a unit the number stands bare, with no trailing blank.
        return unit_.empty() ? text : text + " " + unit_;
    }
    // A rate in the inverse of the times' unit.
    std::string perUnit(const std::string& text) const
    {
        return unit_.empty() ? text : text + " 1/" + unit_;
    }
    // An intensity: counts are "отсч.", other intensities have no unit known.
    std::string inCounts(const std::string& text) const { return counts_ ? text + " отсч." : text; }
    std::string quoteText() const;
    std::string warningsText() const;
    std::string quotedHalfLifeText(const QuotedHalfLife& t, const std::string& name) const;
    std::string initialIntensityText(const DecayEstimate& e) const;
    std::string halfLifeText(const DecayEstimate& e) const;
    std::string estimateText(const DecayEstimate& e) const;
    std::string tableDeviationText() const;
    std::string lineText() const;
    std::string intervalText() const;
    std::string poissonText() const;
    std::string componentsText(const ModelEstimates& estimates, const ModelFit& fit,
                               const std::string& indent) const;
    std::string errorPartsText(const HalfLifeErrorParts& parts, const std::string& n,
                               const std::optional<double>& halfLife) const;
    std::string requestedText(const CountingAnalysis& a) const;
    std::string fallbacksText(const CountingAnalysis& a) const;
    std::string fittedModelText(const ModelFit& m) const;
    std::string comparisonText(const CountingAnalysis& a) const;
    std::string correctedLineText(const CountingAnalysis& a) const;
    std::string countingText(const CountingAnalysis& a) const;

    // A reference, not a copy: the analysis must outlive the writer.
    const FileAnalysis& file_;
    std::string unit_;
    bool counts_;
};

std::string TextWriter::initialIntensityText(const DecayEstimate& e) const
{
    // The error goes along even where it is absent; the absence of I0 itself is put in words, so
    // the line never loses its place.
    return e.initialIntensity
        ? inCounts(formatMeasured(*e.initialIntensity, e.initialIntensityError))
        : undefinedBecause("вне диапазона чисел");
}

std::string TextWriter::halfLifeText(const DecayEstimate& e) const
{
    // T is ln 2/λ, so a slope of 0 leaves nothing to divide by and the reason is printed instead.
    return e.halfLife ? withUnit(formatMeasured(*e.halfLife, e.halfLifeError))
                      : undefinedBecause("наклон равен 0");
}

// lambda, I0 and T of an estimate, each with its error; T in the times' unit.
std::string TextWriter::estimateText(const DecayEstimate& e) const
{
    // The fitted slope b is negative for a decay, so λ is its opposite: b = -0.01 gives λ = 0.01
    // and T of about 69.3. The Poisson fit goes through here too and shares the wording.
    return in + "λ = -b = " + perUnit(formatMeasured(e.decayRate, e.decayRateError)) + "\n" + in
        + "I0 = " + initialIntensityText(e) + "\n" + in + "T  = " + halfLifeText(e) + "\n";
}

std::string TextWriter::tableDeviationText() const
{
    // The comparison needs both sides: the exact line, and a table that came out. A table in error
    // has no half-life to compare.
    if (!file_.statistics->line || file_.tableError)
        return {};
    const auto off = tableDeviation(file_.table.halfLife, *file_.statistics->line);
    // Written as a negated "greater than", so that a deviation that is not a number also prints
    // nothing.
    if (!off || !(std::fabs(*off) > tableDeviationWarning))
        return {};
    // Only the size of the deviation is shown, in units of σ; its sign is dropped.
    return "T таблицы (одинарная точность, как в окне) отличается от точного на "
        + formatValue(std::fabs(*off), 2) + " σ; в отчёт идёт T из последней строки\n";
}

std::string TextWriter::intervalText() const
{
    const DecayStatistics& s = *file_.statistics;
    const LogLineFit& line = *s.line;
    const HalfLifeInterval& i = line.halfLife95;
    // Called after lineText has made sure of the line and of three samples or more; the
    // dereference of the line and the degrees of freedom rely on that.
    if (i.kind == HalfLifeInterval::Kind::undefined)
        return {};
    std::string t =
        in + "95 % доверительный интервал T (Стьюдент, " + lineDegrees(s.sampleCount) + "): ";
    // Both ends are rounded by the error of T, not by their own size, so they line up with the T ±
    // σ printed above. The unit follows the last number alone.
    const auto end = [&](double v) { return withUnit(formatAtPlaceOf(v, line.halfLifeError)); };
    if (i.kind == HalfLifeInterval::Kind::bounded)
        return t + "от " + formatAtPlaceOf(i.low, line.halfLifeError) + " до " + end(i.high) + "\n";
    // Here the interval of λ reaches 0, and T runs through infinity, so the permitted values lie
    // outside low and high. With λ from -0.01 to 0.03, T is at most -69.3 or at least 23.1. An
    // infinite end means that one side is empty, and must be tested before both are printed.
    if (std::isinf(i.low))
        return t + "T ≥ " + end(i.high) + " (интервал наклона содержит 0)\n";
    if (std::isinf(i.high))
        return t + "T ≤ " + end(i.low) + " (интервал наклона содержит 0)\n";
    return t + "T ≤ " + end(i.low) + " или T ≥ " + end(i.high) + " (интервал наклона содержит 0)\n";
}

std::string TextWriter::lineText() const
{
    const DecayStatistics& s = *file_.statistics;
    // A sample of 0 stops the straight line but not the statistics: write goes on to the Poisson
    // fit, which can use that sample.
    if (!s.line)
        return "  прямая МНК по ln y: не определена — у отсчёта 0 нет логарифма; пуассоновская "
               "подгонка берёт и его\n";
    const LogLineFit& line = *s.line;
    std::string t = "  прямая МНК по ln y (её в одинарной точности считает подгонка выше):\n";
    t += in + "наклон b = " + formatMeasured(line.slope, line.slopeError)
        + ", ln I0 = a = " + formatMeasured(line.intercept, line.interceptError) + "\n";
    t += estimateText(line);
    // Two points fix a line exactly, so no residuals remain to judge it by. Returning here also
    // keeps intervalText from being asked about 0 degrees of freedom.
    if (s.sampleCount < 3)
        return t + in
            + "погрешности, доверительный интервал и R² по остаткам не определены: при n = 2 у "
              "остатков нет степеней свободы\n";
    t += intervalText();
    // R² compares the residuals with the spread of ln y; equal intensities have no spread, which
    // would make it 0/0.
    return t + in + "R² = "
        + (line.rSquared ? formatRSquared(*line.rSquared)
                         : undefinedBecause("все интенсивности равны"))
        + "\n";
}

std::string TextWriter::poissonText() const
{
    const DecayStatistics& s = *file_.statistics;
    // The first two outcomes end the section with their reason. Past the switch the fit is
    // dereferenced without a check, so a converged outcome must come with its fit.
    switch (s.poissonOutcome) {
    case PoissonOutcome::notCounts:
        return "  пуассоновская подгонка не делается: не все интенсивности — целые числа (числа "
               "отсчётов)\n";
    case PoissonOutcome::notConverged:
        return "  пуассоновская подгонка не сошлась за " + std::to_string(s.poissonIterations)
            + " шагов\n";
    case PoissonOutcome::converged:
        break;
    }
    const PoissonFit& p = *s.poisson;
    std::string t = "  пуассоновская подгонка максимального правдоподобия (интенсивности — числа "
                    "отсчётов";
    t += "):\n";
    t += estimateText(p);
    // The law has two parameters, so two samples are met exactly and χ² has nothing left to test.
    // The estimates above are still printed.
    if (!p.pearsonChi2PerDegree || !p.pValue)
        return t + in + "χ² Пирсона не проверяет закон: при n = 2 нет степеней свободы\n";
    // Kept apart because the warning of a poor fit below repeats the same words.
    const std::string chi2 =
        "χ²/ν = " + formatRounded(*p.pearsonChi2PerDegree, 3) + ", " + pValueText(*p.pValue);
    // With 8 samples and χ² = 12, ν is 6 and χ²/ν is 2.
    t += in + "χ² Пирсона = " + formatValue(p.pearsonChi2, 5) + " (" + lineDegrees(s.sampleCount)
        + "), " + chi2 + "\n";
    // The rescaled estimate is an addition, not a replacement: the plain errors stay above it. A
    // χ²/ν of 4 doubles each error.
    if (p.poorFit && p.scaled)
        t += in + "закон распада плохо описывает отсчёты: " + chi2
            + " — проверьте фон, мёртвое время счётчика или вторую компоненту\n" + in
            + "с погрешностями, умноженными на √(χ²/ν):\n" + estimateText(*p.scaled);
    return t;
}

// Pearson's chi^2 test of a Poisson fit, as the plain decay's is worded.
std::string chi2Text(const ModelFit& fit)
{
    // Takes the degrees of freedom from the fit instead of n - 2, since a model with a background
    // or a second component uses up more of them.
    if (!fit.pearsonChi2PerDegree || !fit.pValue)
        return "χ² Пирсона не проверяет закон: нет степеней свободы";
    return "χ² Пирсона = " + formatValue(fit.pearsonChi2, 5) + " ("
        + degreesOfFreedom(fit.degreesOfFreedom) + "), χ²/ν = "
        + formatRounded(*fit.pearsonChi2PerDegree, 3) + ", " + pValueText(*fit.pValue);
}

std::size_t componentsOf(const ModelShape& shape)
{
    // Whatever is not two components counts as one.
    return shape.components == ComponentCount::two ? 2 : 1;
}

// A parameter as the text names it: without a number for one component.
std::string shownName(Parameter parameter, const ModelFit& fit)
{
    std::string name(parameterName(parameter));
    // The size is in bytes, so a letter with a digit, such as "A1", loses the digit, while a name
    // of one byte stays whole. With two components the digits must remain to tell them apart.
    if (componentsOf(fit.shape) == 1 && name.size() == 2)
        name.pop_back();
    return name;
}

// The values and errors come from the estimates, while the background's value and the shape come
// from the fit. That lets a caller print the same fit twice, once with its own errors and once
// with the scaled ones.
std::string TextWriter::componentsText(const ModelEstimates& estimates, const ModelFit& fit,
                                       const std::string& indent) const
{
    std::string t;
    const std::size_t count = estimates.components.size();
    for (std::size_t k = 0; k < count; ++k) {
        const DecayEstimate& e = estimates.components[k];
        // Empty for a single component, which gives "A", "T" and "λ"; two give "A1", "T2" and so
        // on, in the order of the vector.
        const std::string n = count > 1 ? std::to_string(k + 1) : std::string();
        t += indent;
        if (count > 1)
            t += "компонента " + n + ": ";
        t += "A" + n + " = " + initialIntensityText(e);
        t += ", T" + n + " = " + halfLifeText(e);
        t += ", λ" + n + " = " + perUnit(formatMeasured(e.decayRate, e.decayRateError)) + "\n";
    }
    // A fixed background is not a result of the fit; requestedText prints that one with its error
    // S.
    if (fit.shape.background == BackgroundKind::fitted)
        t += indent
            + "фон B = " + inCounts(formatMeasured(fit.background, estimates.backgroundError))
            + " (свободный параметр)\n";
    return t;
}

// sigma(T) of a fixed background in its two parts, and T with the whole of it.
std::string TextWriter::errorPartsText(const HalfLifeErrorParts& parts, const std::string& n,
                                       const std::optional<double>& halfLife) const
{
    // A missing part is said in words, so the whole and its two parts keep their places in the
    // line.
    const auto part = [](const std::optional<double>& v) {
        return v ? formatValue(*v, 2) : std::string("не определено");
    };
    std::string t = "σ(T" + n + ") с погрешностью фона = " + part(parts.combined) + " (подгонки "
        + part(parts.fromFit) + ", погрешности фона S " + part(parts.fromBackground) + ")";
    // T is repeated here with the larger picture of its error, and needs both the value and the
    // combined error. The caller supplies the indent.
    if (halfLife && parts.combined)
        t += "; с ней T" + n + " = " + withUnit(formatMeasured(*halfLife, parts.combined));
    return t + "\n";
}

std::string TextWriter::requestedText(const CountingAnalysis& a) const
{
    const CountingOptions& asked = a.options;
    // Says what was asked for, not what was fitted: a fallback may have dropped the background or
    // a component, and fallbacksText tells that next.
    std::string order =
        asked.components == ComponentCount::two ? "две компоненты" : "одна компонента";
    if (asked.background)
        order += ", фон задан";
    if (asked.fitBackground)
        order += ", фон — свободный параметр";
    if (asked.deadTime)
        order += ", мёртвое время счётчика";
    std::string t = in + "заказано: " + order + "\n";
    if (asked.background) {
        t += in + "фон B = " + formatValue(*asked.background)
            + ", его погрешность S = " + formatValue(a.backgroundError);
        // Names where S came from, as the reader may not have given it. For a whole B the error is
        // its root: B = 100 gives S = 10.
        switch (a.backgroundErrorSource) {
        case BackgroundErrorSource::given:
            t += " (--background-error)\n";
            break;
        case BackgroundErrorSource::squareRootOfB:
            t += " (√B: B — целое число отсчётов за один интервал)\n";
            break;
        case BackgroundErrorSource::zeroNotACount:
            t += " (B — не целое число, √B не годится; погрешность фона задаёт "
                 "--background-error)\n";
            break;
        }
    }
    // The correction depends on the ratio τ/Δt, so the line needs both. With μ = 1000, τ = 0.0001
    // s and Δt = 1 s the counter shows 1000/1.1, about 909.
    if (asked.deadTime && asked.interval)
        t += in + "мёртвое время τ = " + formatValue(*asked.deadTime)
            + " с, время счёта Δt = " + formatValue(*asked.interval)
            + " с (счётчик непродлевающегося типа: видно μ/(1 + μ·τ/Δt))\n";
    return t;
}

// The sentence has no full stop, for the caller adds what was fitted instead. The empty text
// stands for no fallback, which the caller tests first.
const char* backgroundFallbackText(BackgroundFallback fallback)
{
    switch (fallback) {
    case BackgroundFallback::singularInformation:
        return "фон не подгоняется: информационная матрица почти вырождена";
    case BackgroundFallback::notConverged:
        return "фон не подгоняется: подгонка с ним не сошлась";
    case BackgroundFallback::none:
        break;
    }
    return "";
}

const char* twoComponentFallbackText(TwoComponentFallback fallback)
{
    switch (fallback) {
    case TwoComponentFallback::singularInformation:
        return "две компоненты не разделяются: информационная матрица почти вырождена";
    case TwoComponentFallback::notDecaying:
        return "две компоненты не разделяются: одна из них не распадается";
    case TwoComponentFallback::componentUndetermined:
        return "две компоненты не разделяются: одна из них гаснет за один отсчёт, и отсчёты не "
               "определяют её период";
    case TwoComponentFallback::halfLivesClose:
        return "две компоненты не разделяются: периоды полураспада различаются меньше чем в 1.5 "
               "раза, и их интервалы перекрываются";
    case TwoComponentFallback::notConverged:
        return "две компоненты не разделяются: подгонка двух компонент не сошлась";
    case TwoComponentFallback::none:
        break;
    }
    return "";
}

std::string TextWriter::fallbacksText(const CountingAnalysis& a) const
{
    std::string t;
    // Both fallbacks can be told in one report, the background's first. Each points to the model
    // printed below, so this text must come before fittedModelText.
    if (a.backgroundFallback != BackgroundFallback::none)
        t += in + backgroundFallbackText(a.backgroundFallback) + "; ниже — подгонка без фона\n";
    // The refused figures help to judge the refusal, but mean something only where that fit
    // converged.
    if (a.refusedBackground && a.refusedBackground->outcome == ModelOutcome::converged)
        t += in2 + "отвергнутая подгонка с фоном:\n"
            + componentsText(a.refusedBackground->estimates, *a.refusedBackground, in2 + "  ");
    if (a.twoComponentFallback != TwoComponentFallback::none)
        t += in + twoComponentFallbackText(a.twoComponentFallback) + "; ниже — одна компонента\n";
    if (a.refusedTwoComponents && a.refusedTwoComponents->outcome == ModelOutcome::converged)
        t += in2 + "отвергнутая подгонка двух компонент:\n"
            + componentsText(a.refusedTwoComponents->estimates, *a.refusedTwoComponents,
                             in2 + "  ");
    return t;
}

std::string TextWriter::fittedModelText(const ModelFit& m) const
{
    // Without convergence the parameters are no estimate, so the number of steps is all that is
    // printed.
    if (m.outcome != ModelOutcome::converged)
        return in + "подгонка модели не сошлась за " + std::to_string(m.iterations) + " шагов\n";
    std::string t = in + "подогнанная модель:\n" + componentsText(m.estimates, m, in2);
    // The parts and the components share the index k, so the list of parts must not be longer than
    // that of the components. A component with no combined error is passed over.
    if (m.shape.background == BackgroundKind::fixed)
        for (std::size_t k = 0; k < m.halfLifeErrorParts.size(); ++k) {
            const std::string n = componentsOf(m.shape) > 1 ? std::to_string(k + 1) : "";
            if (m.halfLifeErrorParts[k].combined)
                t += in2
                    + errorPartsText(m.halfLifeErrorParts[k], n,
                                     m.estimates.components[k].halfLife);
        }
    std::string correlations;
    for (std::size_t i = 0; i < m.parameters.size(); ++i)
        for (std::size_t j = i + 1; j < m.parameters.size(); ++j)
            if (const auto r = m.correlation(m.parameters[i], m.parameters[j]))
                correlations += std::string(correlations.empty() ? "" : ", ") + "r("
                    + shownName(m.parameters[i], m) + ", " + shownName(m.parameters[j], m)
                    + ") = " + formatValue(*r, 3);
    if (!correlations.empty())
        t += in2 + "корреляции: " + correlations + "\n";
    t += in2 + chi2Text(m) + "\n";
    if (m.poorFit && m.scaled)
        t += in2 + "модель плохо описывает отсчёты: χ²/ν = "
            + formatRounded(m.pearsonChi2PerDegree.value_or(0.0), 3)
            + "; с погрешностями, умноженными на √(χ²/ν):\n"
            + componentsText(*m.scaled, m, in2 + "  ");
    return t;
}

std::string TextWriter::comparisonText(const CountingAnalysis& a) const
{
    if (!a.comparison)
        return {};
    // The extra parameters of the model are the degrees of freedom of the test. Where it has no
    // more than the plain law there is no distribution to compare Δ with, so the reason takes the
    // place of p.
    const LikelihoodRatioTest& c = *a.comparison;
    return in + "отношение правдоподобий против простого закона: Δ(−2 ln L) = "
        + formatValue(c.delta, 4) + ", " + degreesOfFreedom(c.degreesOfFreedom)
        + (c.pValue ? ", " + pValueText(*c.pValue)
                    : std::string(": параметров у модели не больше, p не определено"))
        + "\n";
}

std::string TextWriter::correctedLineText(const CountingAnalysis& a) const
{
    if (!a.line)
        return {};
    const CorrectedLineFit& c = *a.line;
    // Lists the corrections that make y' from y, dead time first; the comma appears just when both
    // apply.
    std::string what = a.options.deadTime ? "с поправкой на мёртвое время" : "";
    if (a.options.background)
        what += std::string(what.empty() ? "" : ", ") + "за вычетом фона";
    std::string t = in + "прямая МНК по ln y' (y' — отсчёты " + what + "):\n";
    // The optional inside is separate from the section itself: a line can be impossible while the
    // samples left out are still worth listing below.
    if (c.line) {
        t +=
            in2 + "I0 = " + initialIntensityText(*c.line) + ", T = " + halfLifeText(*c.line) + "\n";
        if (c.halfLifeErrorParts && c.halfLifeErrorParts->combined)
            t += in2 + errorPartsText(*c.halfLifeErrorParts, "", c.line->halfLife);
    } else {
        t += in2 + "не подгоняется: над фоном меньше двух отсчётов в разные моменты\n";
    }
    // A sample at or under the background gives y' ≤ 0, which has no logarithm. Naming those
    // samples shows why this line may rest on fewer points than the Poisson fit.
    if (!c.leftOut.empty())
        t += in2 + "не вошли отсчёты не выше фона (" + std::to_string(c.leftOut.size())
            + "): " + sampleList(c.leftOut) + "\n";
    return t;
}

std::string TextWriter::countingText(const CountingAnalysis& a) const
{
    std::string t = "  модели отсчётов (пуассоновская подгонка максимального правдоподобия, "
                    "ошибки из информации Фишера):\n";
    // The request, what was given up of it, then the model that stood: the fallbacks' "below"
    // refers to the last of these.
    t += requestedText(a) + fallbacksText(a) + fittedModelText(a.model);
    // The same test for the plain law gives the reader a measure for the model above and for the
    // likelihood ratio that follows.
    t += in + "простой закон распада: " + chi2Text(a.plain) + "\n";
    // Its warning of large dead-time corrections stands with the file's others.
    return t + comparisonText(a) + correctedLineText(a);
}

std::string TextWriter::quotedHalfLifeText(const QuotedHalfLife& t, const std::string& name) const
{
    return name + " = " + withUnit(formatMeasured(t.value, t.error));
}

// The last line of the statistics: the half-life to quote, its interval and
// where it comes from, with what the reader must know of it below.
std::string TextWriter::quoteText() const
{
    // This line begins with the same words as a real quote, since resultTextParts finds either by
    // them.
    if (!file_.quote)
        return "для отчёта: периода полураспада нет — " + noQuoteReason(file_) + "\n";
    const Quote& quote = *file_.quote;
    const std::size_t count = quote.halfLives.size();
    std::string values;
    std::string intervals;
    for (std::size_t k = 0; k < count; ++k) {
        const QuotedHalfLife& t = quote.halfLives[k];
        values += (k > 0 ? ", " : "")
            + quotedHalfLifeText(t, count > 1 ? "T" + std::to_string(k + 1) : "T");
        // An interval needs both ends. A half-life without one is skipped, so there can be fewer
        // intervals than values.
        if (t.low95 && t.high95)
            intervals += std::string(intervals.empty() ? "" : " и ") + "от "
                + formatAtPlaceOf(*t.low95, t.error) + " до "
                + withUnit(formatAtPlaceOf(*t.high95, t.error));
    }
    // The opening words must start a line and the quote must stay on that line: resultTextParts
    // searches for them and cuts at the next newline. The note on scaled errors therefore goes on
    // a line of its own.
    std::string t = "для отчёта: " + values + " (";
    if (!intervals.empty())
        t += "95 %: " + intervals + ", " + intervalMethodText(quote.intervalMethod) + "; ";
    t += quoteSourceText(quote) + ")\n";
    if (const std::string scale = errorScaleText(quote); !scale.empty())
        t += "  " + scale + "\n";
    return t;
}

// Every warning of the file, under its quote: the quote's as they read
// there, the samples' as standard error says them.
std::string TextWriter::warningsText() const
{
    std::string t;
    // All the warnings stay under the quote, and the flag decides whether the line is introduced
    // as a warning.
    for (const ShownWarning& warning : fileWarnings(file_))
        t += (warning.namesFile ? "  предупреждение: " : "  ") + warning.text + "\n";
    return t;
}

void TextWriter::write(const TextSink& out) const
{
    // A name of "-" stands for standard input and is shown in words. The heading and the table go
    // out as pieces of their own, the rest as one.
    out(headingFor(file_.name == "-" ? standardInputName : file_.name) + "\n");
    // Where the table alone failed (a count of 0), its error stands in its place.
    out(file_.tableError ? "  таблица: " + file_.tableError->text() + "\n" : file_.list.text());
    std::string t = tableDeviationText();
    // The percentage follows from ln 2 = 0.693147: the difference of 0.000147 is 0.021 % of it.
    t += "Статистика в двойной точности по отсчётам, как они прочитаны (T = ln 2/λ; таблица, как "
         "окно, берёт 0.693 вместо ln 2 — разница 0.021 %):\n";
    t += lineText() + poissonText();
    if (file_.counting)
        t += countingText(*file_.counting);
    // The quote comes after the figures it draws on, and the warnings after the quote; the last
    // newline leaves a blank line between files.
    out(t + quoteText() + expectedLine(file_) + warningsText() + "\n");
}

}  // namespace

// Needs a fitted file: the statistics are dereferenced unchecked. The sink is called three times,
// in the order of the text.
void writeResultText(const FileAnalysis& file, const TextSink& out)
{
    TextWriter(file).write(out);
}

}  // namespace decayfit
