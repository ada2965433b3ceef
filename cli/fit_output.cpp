/*
 * Turns the results of fitted files into text for a reader, rows of CSV or one JSON document, and
 * writes them to a given stream. makeFitOutput picks one of three classes behind FitOutput, and
 * the caller then hands each file to add. Text and CSV are written within add, while JSON is
 * gathered and put out by finish, which must follow the last file. Each add deals with a file's
 * error before it reads the statistics, which it dereferences unchecked. The formatters ahead of
 * the classes keep the names and numbers of CSV and JSON alike.
 */
#include "cli/fit_output.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <utility>
#include <vector>

#include "fit/text/measured_text.h"
#include "runtime/shown_text.h"

namespace decayfit {

namespace {

// A double as its shortest text that reads back to it, for CSV and JSON.
std::string exact(double v)
{
    // std::to_chars ignores the locale, so the decimal mark is a point in any language. The
    // longest double, such as -2.2250738585072014e-308, takes 24 characters and 32 leave room. No
    // null is written, so the returned ptr gives the end. Infinity and NaN would come out as
    // words, which is why csvNumber and jsonNumber test isfinite before they call this.
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, v).ptr);
}

// Puts the Russian noun in the form its number asks for: 1 and 21 take the first word, 2 to 4 and
// 22 the second, 5 and 0 the third. The numbers 11 to 14 take the third in spite of their last
// digit, hence the test of the last two digits: 112 ends in 2, but its 12 rules out the second
// word.
std::string degreesOfFreedom(std::size_t dof)
{
    const std::size_t last = dof % 10;
    const std::size_t lastTwo = dof % 100;
    const char* word = last == 1 && lastTwo != 11                  ? "степень"
        : last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14) ? "степени"
                                                                   : "степеней";
    return std::to_string(dof) + " " + word + " свободы";
}

// Of the line on ln y, which keeps two of n.
std::string degrees(std::size_t n)
{
    // The subtraction is unsigned, so n must be at least 2. Ten samples give 8 degrees.
    return degreesOfFreedom(n - 2);
}

// The names that CSV and JSON give the models' kinds and reasons.
std::string_view backgroundName(BackgroundKind kind)
{
    // The switch has no default label, so that -Wswitch can point out a kind added later. The
    // value none leaves the switch for the return below it, which also gives the function a result
    // on every path.
    switch (kind) {
    case BackgroundKind::fixed:
        return "fixed";
    case BackgroundKind::fitted:
        return "fitted";
    case BackgroundKind::none:
        break;
    }
    return "none";
}

// Tells where S, the error of a given B, comes from. It means something only beside a given
// background, so CSV and JSON leave it empty or null without one.
std::string_view backgroundErrorSourceName(BackgroundErrorSource source)
{
    switch (source) {
    case BackgroundErrorSource::squareRootOfB:
        return "square_root_of_b";
    case BackgroundErrorSource::zeroNotACount:
        return "zero_not_a_count";
    case BackgroundErrorSource::given:
        break;
    }
    return "given";
}

// These words are values that programs reading CSV and JSON compare with, so a changed spelling
// breaks them. "none" is written out as a word, so a model run without a fallback differs from the
// empty cell of a failed file.
std::string_view backgroundFallbackName(BackgroundFallback fallback)
{
    switch (fallback) {
    case BackgroundFallback::errorAboveValue:
        return "error_above_value";
    case BackgroundFallback::singularInformation:
        return "singular_information";
    case BackgroundFallback::notConverged:
        return "not_converged";
    case BackgroundFallback::none:
        break;
    }
    return "none";
}

// When this is anything but none, the model that is reported has one component although two were
// asked for. The texts in countingText follow the same cases, so a new reason needs a name here
// and a sentence there.
std::string_view twoComponentFallbackName(TwoComponentFallback fallback)
{
    switch (fallback) {
    case TwoComponentFallback::singularInformation:
        return "singular_information";
    case TwoComponentFallback::notSignificant:
        return "not_significant";
    case TwoComponentFallback::halfLivesClose:
        return "half_lives_close";
    case TwoComponentFallback::notConverged:
        return "not_converged";
    case TwoComponentFallback::none:
        break;
    }
    return "none";
}

// JSON uses these names as they are. shownName shortens the two-character ones for the text when
// there is one component, and so relies on the form of a letter and a digit.
std::string_view parameterName(Parameter parameter)
{
    switch (parameter) {
    case Parameter::amplitude1:
        return "A1";
    case Parameter::halfLife1:
        return "T1";
    case Parameter::amplitude2:
        return "A2";
    case Parameter::halfLife2:
        return "T2";
    case Parameter::background:
        break;
    }
    return "B";
}

// Counts from the shape of the fit at hand and not from what was asked for: after a fallback the
// two differ.
std::size_t componentsOf(const ModelShape& shape)
{
    return shape.components == ComponentCount::two ? 2 : 1;
}

// The fitted B and its error: the given B and S when fixed.
struct BackgroundFigures {
    std::optional<double> value;
    std::optional<double> error;
};

// A fixed B is an input, so it is reported with its S even when the fit failed. A fitted B exists
// only as a result, so it is given only after convergence. Without a background both figures stay
// empty, which CSV shows as empty cells and JSON as null.
BackgroundFigures backgroundOf(const CountingAnalysis& a)
{
    switch (a.model.shape.background) {
    case BackgroundKind::fixed:
        return {a.model.background, a.backgroundError};
    case BackgroundKind::fitted:
        // The numbers of a fit that did not converge are where the search stopped, not an
        // estimate, so they are held back.
        if (a.model.outcome != ModelOutcome::converged)
            return {};
        return {a.model.background, a.model.estimates.backgroundError};
    case BackgroundKind::none:
        break;
    }
    return {};
}

// Returns null for a fit that did not converge and for a k past the last component. CSV counts on
// this: it asks for k = 0 and 1 whatever the model, and the second set of columns stays empty for
// one component. The pointer is into fit and lasts no longer than it does.
const DecayEstimate* componentOf(const ModelFit& fit, std::size_t k)
{
    return fit.outcome == ModelOutcome::converged && k < fit.estimates.components.size()
        ? &fit.estimates.components[k]
        : nullptr;
}

// The list of parts may be shorter than that of the components, or empty, so a missing entry is a
// normal answer and gives null.
const HalfLifeErrorParts* errorPartsOf(const ModelFit& fit, std::size_t k)
{
    return k < fit.halfLifeErrorParts.size() ? &fit.halfLifeErrorParts[k] : nullptr;
}

// Samples numbered from 1, as the table numbers them, for CSV: "1 2 3".
std::string sampleNumbers(const std::vector<std::size_t>& samples)
{
    // Spaces and not commas part the numbers, so that the list stays one CSV cell without quotes.
    // Samples 0, 4 and 6 of the vector give "1 5 7", and an empty vector gives an empty cell.
    std::string text;
    for (const std::size_t k : samples)
        text += (text.empty() ? "" : " ") + std::to_string(k + 1);
    return text;
}

}  // namespace

std::string sampleList(const std::vector<std::size_t>& samples)
{
    // Keeps a message readable when very many samples are listed: for 25 samples the first 20
    // numbers are written and the rest become a count of 5. CSV and JSON use the full lists
    // instead.
    constexpr std::size_t shown = 20;
    std::string text = "№ ";
    for (std::size_t i = 0; i < samples.size() && i < shown; ++i)
        text += (i ? ", " : "") + std::to_string(samples[i] + 1);
    if (samples.size() > shown)
        text += " и ещё " + std::to_string(samples.size() - shown);
    return text;
}

namespace {

// A p that is too small for a double arrives as 0. It is shown as a bound, since a plain 0 would
// claim that the counts are impossible under the model.
std::string pValueText(double p)
{
    return p > 0.0 ? formatValue(p, 2) : std::string("меньше 10⁻³⁰⁷");
}

// Writes each file's block as soon as it is added and keeps nothing between files, so it needs no
// finish of its own.
class TextOutput : public FitOutput {
public:
    TextOutput(std::FILE* out, std::string timeUnit) : out_(out), unit_(std::move(timeUnit)) {}

    void add(const FittedFile& file) override
    {
        if (file.error)
            return;  // said on standard error
        // The name "-" stands for standard input and is replaced by a wording a reader
        // understands.
        const std::string heading =
            headingFor(file.name == "-" ? standardInputName : file.name) + "\n";
        std::fwrite(heading.data(), 1, heading.size(), out_);
        const std::string& list = file.list.text();
        std::fwrite(list.data(), 1, list.size(), out_);
        const std::string text = statistics(file);
        std::fwrite(text.data(), 1, text.size(), out_);
    }

private:
    // lambda, I0 and T of an estimate, each with its error; T in the times' unit.
    std::string estimateText(const DecayEstimate& e) const
    {
        // The line is ln y = a + b·t, so the decay constant is the slope with its sign turned, and
        // both share one error. This method serves the least-squares line, the Poisson fit and its
        // scaled errors alike, which keeps their layout the same.
        std::string t = "    λ = -b = " + formatMeasured(e.decayRate, e.decayRateError) + "\n";
        // I0 is e to the power a and may not fit in a double even though a does: a = 710 is
        // already too large. The line then says so, and λ and T are still given.
        t += "    I0 = "
            + (e.initialIntensity ? formatMeasured(*e.initialIntensity, e.initialIntensityError)
                                  : std::string("не определено (вне диапазона чисел)"))
            + "\n";
        // T is ln 2 divided by λ and has no value for a slope of exactly 0. The unit is added only
        // beside a number.
        t += "    T  = "
            + (e.halfLife ? formatMeasured(*e.halfLife, e.halfLifeError)
                       + (unit_.empty() ? std::string() : " " + unit_)
                          : std::string("не определено (наклон равен 0)"))
            + "\n";
        return t;
    }

    std::string statistics(const FittedFile& file) const
    {
        // The statistics are dereferenced without a test, so this may be called only for a file
        // without an error.
        const DecayStatistics& s = *file.statistics;
        const LogLineFit& line = s.line;
        // With two samples the line passes through both, the residuals are 0 and nothing is left
        // to estimate an error from. The interval and R² are then replaced by one sentence.
        const bool noDegrees = s.sampleCount < 3;
        std::string t;
        // The table works in single precision, so its T may stray from the one computed in double
        // precision. The warning is given only when the two differ by more than
        // tableDeviationWarning, counted in errors of T; without a deviation to compare there is
        // none.
        if (const auto off = tableDeviation(file.results.halfLife, line);
            off && std::fabs(*off) > tableDeviationWarning)
            t += "T таблицы (одинарная точность, как в окне) отличается от точного на "
                + formatValue(std::fabs(*off), 2) + " σ; для отчёта берите T ниже\n";
        t += "Статистика в двойной точности по отсчётам, как они прочитаны (T = ln 2/λ; таблица, "
             "как окно, берёт 0.693 вместо ln 2 — разница 0.021 %):\n";
        t += "  прямая МНК по ln y (её в одинарной точности считает подгонка выше):\n";
        t += "    наклон b = " + formatMeasured(line.slope, line.slopeError)
            + ", ln I0 = a = " + formatMeasured(line.intercept, line.interceptError) + "\n";
        t += estimateText(line);
        if (noDegrees) {
            t +=
                "    погрешности, доверительный интервал и R² по остаткам не определены: при n = 2 "
                "у остатков нет степеней свободы\n";
        } else {
            // An undefined interval gets no line at all. The other kinds share the beginning of
            // the line, and each branch below must end it with a newline.
            if (const HalfLifeInterval& i = line.halfLife95;
                i.kind != HalfLifeInterval::Kind::undefined) {
                t += "    95 % доверительный интервал T (Стьюдент, " + degrees(s.sampleCount)
                    + "): ";
                // Both ends are formatted against the one error of T, so that they are written to
                // the same place.
                const auto end = [&](double v) { return formatAtPlaceOf(v, line.halfLifeError); };
                // When the slope's interval holds 0, T runs through infinity and its interval
                // falls into two rays. With λ from -0.05 to 0.1, T is at most -13.86 or at least
                // 6.93: low is the end of the lower ray and high the start of the upper one. If λ
                // starts at exactly 0, the lower ray is gone, low is infinite and only T ≥ 6.93 is
                // written.
                if (i.kind == HalfLifeInterval::Kind::bounded)
                    t += "от " + end(i.low) + " до " + end(i.high) + "\n";
                else if (std::isinf(i.low))
                    t += "T ≥ " + end(i.high) + " (интервал наклона содержит 0)\n";
                else if (std::isinf(i.high))
                    t += "T ≤ " + end(i.low) + " (интервал наклона содержит 0)\n";
                else
                    t += "T ≤ " + end(i.low) + " или T ≥ " + end(i.high)
                        + " (интервал наклона содержит 0)\n";
            }
            t += "    R² = "
                + (line.rSquared ? formatRSquared(*line.rSquared)
                                 : std::string("не определено (все интенсивности равны)"))
                + "\n";
        }
        // The Poisson estimate needs whole numbers of counts. The first two outcomes leave
        // s.poisson alone and say why there is no estimate; only converged may dereference it.
        switch (s.poissonOutcome) {
        case PoissonOutcome::notCounts:
            t += "  пуассоновская подгонка не делается: не все интенсивности — целые числа "
                 "(числа отсчётов)\n";
            break;
        case PoissonOutcome::notConverged:
            t += "  пуассоновская подгонка не сошлась за " + std::to_string(s.poissonIterations)
                + " шагов\n";
            break;
        case PoissonOutcome::converged: {
            const PoissonFit& p = *s.poisson;
            t += "  пуассоновская подгонка максимального правдоподобия (интенсивности — числа "
                 "отсчётов";
            // The Poisson estimate is recommended only when its χ² test could be made and did not
            // find the fit poor. With two samples there is no test, and so no recommendation.
            t += p.pValue && !p.poorFit ? "; для отчёта берите эту оценку):\n" : "):\n";
            t += estimateText(p);
            if (!p.pearsonChi2PerDegree || !p.pValue) {
                // The break leaves the whole switch, so the χ² lines are passed over while the
                // counting models after the switch are still written.
                t += "    χ² Пирсона не проверяет закон: при n = 2 нет степеней свободы\n";
                break;
            }
            const std::string chi2 = "χ²/ν = " + formatValue(*p.pearsonChi2PerDegree, 3) + ", p = "
                + (*p.pValue > 0.0 ? formatValue(*p.pValue, 2) : std::string("меньше 10⁻³⁰⁷"));
            t += "    χ² Пирсона = " + formatValue(p.pearsonChi2, 5) + " (" + degrees(s.sampleCount)
                + "), " + chi2 + "\n";
            // The ordinary errors assume that the counts scatter as Poisson counts do. For a poor
            // fit they are too small, so a second set is given, multiplied by √(χ²/ν): with χ²/ν =
            // 4 each error doubles. The values themselves do not change.
            if (p.poorFit && p.scaled) {
                t += "    закон распада плохо описывает отсчёты: " + chi2
                    + " — проверьте фон, мёртвое время счётчика или вторую компоненту\n";
                t += "    с погрешностями, умноженными на √(χ²/ν):\n";
                t += estimateText(*p.scaled);
            }
            break;
        }
        }
        // The counting models come after whatever the plain Poisson fit gave, even when it failed.
        if (file.counting)
            t += countingText(*file.counting);
        // The extra newline leaves an empty line between the blocks of two files.
        return t + "\n";
    }

    std::string withUnit(const std::string& text) const
    {
        return unit_.empty() ? text : text + " " + unit_;
    }

    // Pearson's chi^2 test of a Poisson fit, as the plain decay's is worded.
    static std::string chi2Text(const ModelFit& fit)
    {
        // Both figures are tested before either is dereferenced: without degrees of freedom there
        // is no χ²/ν and no p. The number of degrees comes from the fit itself and not from n - 2,
        // since a model may have more than two parameters.
        if (!fit.pearsonChi2PerDegree || !fit.pValue)
            return "χ² Пирсона не проверяет закон: нет степеней свободы";
        return "χ² Пирсона = " + formatValue(fit.pearsonChi2, 5) + " ("
            + degreesOfFreedom(fit.degreesOfFreedom) + "), χ²/ν = "
            + formatValue(*fit.pearsonChi2PerDegree, 3) + ", p = " + pValueText(*fit.pValue);
    }

    // Takes the estimates apart from the fit so that it can print the fit's own errors, the scaled
    // ones or those of a refused fit. The fit supplies the shape and the value of B, and the
    // estimates supply the errors.
    std::string componentsText(const ModelEstimates& estimates, const ModelFit& fit,
                               const std::string& indent) const
    {
        std::string t;
        const std::size_t count = estimates.components.size();
        for (std::size_t k = 0; k < count; ++k) {
            const DecayEstimate& e = estimates.components[k];
            // One component is written as A, T and λ; two are written as A1, T1, λ1 and A2, T2,
            // λ2. The empty n gives the first form without a second branch for each name.
            const std::string n = count > 1 ? std::to_string(k + 1) : std::string();
            t += indent;
            if (count > 1)
                t += "компонента " + n + ": ";
            t += "A" + n + " = ";
            t += e.initialIntensity ? formatMeasured(*e.initialIntensity, e.initialIntensityError)
                                    : std::string("не определено (вне диапазона чисел)");
            t += ", T" + n + " = ";
            t += e.halfLife ? withUnit(formatMeasured(*e.halfLife, e.halfLifeError))
                            : std::string("не определено (наклон равен 0)");
            t += ", λ" + n + " = ";
            t += formatMeasured(e.decayRate, e.decayRateError) + "\n";
        }
        // Only a fitted B is a result of this fit. A given B has been printed by countingText
        // already, with its S.
        if (fit.shape.background == BackgroundKind::fitted) {
            t += indent;
            t += "фон B = " + formatMeasured(fit.background, estimates.backgroundError)
                + " (свободный параметр)\n";
        }
        return t;
    }

    // A parameter as the text names it: without a number for one component.
    static std::string shownName(Parameter parameter, const ModelFit& fit)
    {
        // For one component "T1" becomes "T", as componentsText writes it. The test of the length
        // keeps "B", which has no digit to lose.
        std::string name(parameterName(parameter));
        if (componentsOf(fit.shape) == 1 && name.size() == 2)
            name.pop_back();
        return name;
    }

    // sigma(T) of a fixed background in its two parts, and T with the whole
    // of it, the figure to quote.
    std::string errorPartsText(const HalfLifeErrorParts& parts, const std::string& n,
                               const std::optional<double>& halfLife) const
    {
        // Any of the three parts may be missing, and then the words for "not defined" take its
        // place. The fixed two digits suit an error, which needs no more.
        const auto part = [](const std::optional<double>& v) {
            return v ? formatValue(*v, 2) : std::string("не определено");
        };
        std::string t = "σ(T" + n + ") с погрешностью фона = " + part(parts.combined)
            + " (подгонки " + part(parts.fromFit) + ", погрешности фона S "
            + part(parts.fromBackground) + ")";
        // T is offered for quoting only with the combined error, because the error of the fit
        // alone leaves out the doubt about the given background.
        if (halfLife && parts.combined)
            t +=
                "; для отчёта: T" + n + " = " + withUnit(formatMeasured(*halfLife, parts.combined));
        return t + "\n";
    }

    // Follows the order of the decisions: what was asked for, the given B and dead time, which
    // parts of the model were dropped and why, the model that remained, and then its comparison
    // with the plain law and with the corrected line. The first lines come from the options and
    // the later ones from the fits, so the two may disagree after a fallback.
    std::string countingText(const CountingAnalysis& a) const
    {
        const CountingOptions& asked = a.options;
        const std::string in = "    ";
        const std::string in2 = "      ";
        std::string t = "  модели отсчётов (пуассоновская подгонка максимального правдоподобия, "
                        "ошибки из информации Фишера):\n";
        std::string order =
            asked.components == ComponentCount::two ? "две компоненты" : "одна компонента";
        if (asked.background)
            order += ", фон задан";
        if (asked.fitBackground)
            order += ", фон — свободный параметр";
        if (asked.deadTime)
            order += ", мёртвое время счётчика";
        t += in + "заказано: " + order + "\n";
        // S is printed with its source because it may have been derived from B. For B = 100 taken
        // as a whole count, the rule √B gives S = 10.
        if (asked.background) {
            t += in + "фон B = " + formatValue(*asked.background)
                + ", его погрешность S = " + formatValue(a.backgroundError);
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
        // The formula in the text gives the counts that are seen for μ true ones. With μ = 1000, τ
        // = 0.0001 s and Δt = 1 s, the product μ·τ/Δt is 0.1 and about 909 counts are seen. Both
        // times are in seconds, whatever the unit of the samples' times.
        if (asked.deadTime && asked.interval)
            t += in + "мёртвое время τ = " + formatValue(*asked.deadTime)
                + " с, время счёта Δt = " + formatValue(*asked.interval)
                + " с (счётчик непродлевающегося типа: видно μ/(1 + μ·τ/Δt))\n";
        // Each case but none leaves its line open, and the test after the switch ends it with the
        // same closing words. A new case must therefore not write a newline.
        switch (a.backgroundFallback) {
        case BackgroundFallback::none:
            break;
        case BackgroundFallback::errorAboveValue:
            t += in + "фон не подгоняется: σ(B) больше |B| — отсчёты не доходят до уровня фона";
            break;
        case BackgroundFallback::singularInformation:
            t += in + "фон не подгоняется: информационная матрица почти вырождена";
            break;
        case BackgroundFallback::notConverged:
            t += in + "фон не подгоняется: подгонка с ним не сошлась";
            break;
        }
        if (a.backgroundFallback != BackgroundFallback::none)
            t += "; ниже — подгонка без фона\n";
        // The refused estimates are shown so that a reader can judge the refusal. A refused fit
        // that did not converge has no figures worth showing, and the reason above has said
        // enough.
        if (a.refusedBackground && a.refusedBackground->outcome == ModelOutcome::converged)
            t += in2 + "отвергнутая подгонка с фоном:\n"
                + componentsText(a.refusedBackground->estimates, *a.refusedBackground, in2 + "  ");
        // Built like the switch for the background: the reason is left open and closed once below.
        // Both fallbacks may be reported for one file, as the two are tested independently.
        switch (a.twoComponentFallback) {
        case TwoComponentFallback::none:
            break;
        case TwoComponentFallback::singularInformation:
            t += in + "две компоненты не разделяются: информационная матрица почти вырождена";
            break;
        case TwoComponentFallback::notSignificant:
            t += in + "две компоненты не разделяются: амплитуда одной из них меньше 2 σ";
            break;
        case TwoComponentFallback::halfLivesClose:
            t += in
                + "две компоненты не разделяются: периоды полураспада различаются меньше чем в "
                  "1.5 раза, и их интервалы перекрываются";
            break;
        case TwoComponentFallback::notConverged:
            t += in + "две компоненты не разделяются: подгонка двух компонент не сошлась";
            break;
        }
        if (a.twoComponentFallback != TwoComponentFallback::none)
            t += "; ниже — одна компонента\n";
        if (a.refusedTwoComponents && a.refusedTwoComponents->outcome == ModelOutcome::converged)
            t += in2 + "отвергнутая подгонка двух компонент:\n"
                + componentsText(a.refusedTwoComponents->estimates, *a.refusedTwoComponents,
                                 in2 + "  ");
        const ModelFit& m = a.model;
        // Without convergence only the number of steps is given. Everything that reads the model's
        // estimates, correlations or χ² stays inside the else branch, while the plain law below is
        // reported in either case.
        if (m.outcome != ModelOutcome::converged) {
            t += in + "подгонка модели не сошлась за " + std::to_string(m.iterations) + " шагов\n";
        } else {
            t += in + "подогнанная модель:\n";
            t += componentsText(m.estimates, m, in2);
            // The split of the error belongs to a fixed B, whose S enters T from outside the fit.
            // The loop uses the same k for the parts and the components, so there must be no more
            // parts than components. A part without a combined error is passed over.
            if (m.shape.background == BackgroundKind::fixed)
                for (std::size_t k = 0; k < m.halfLifeErrorParts.size(); ++k) {
                    const HalfLifeErrorParts& parts = m.halfLifeErrorParts[k];
                    const std::string n = componentsOf(m.shape) > 1 ? std::to_string(k + 1) : "";
                    if (!parts.combined)
                        continue;
                    t += in2 + errorPartsText(parts, n, m.estimates.components[k].halfLife);
                }
            // Takes each pair of different parameters once, since r(A, T) equals r(T, A) and r of
            // a parameter with itself is 1. A, T and B give three pairs. Pairs without a value are
            // left out, and the line goes too when none remains.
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
            // The scaled errors are printed by the same method and with the same fit, two spaces
            // deeper, so that they can be compared with the lines above.
            if (m.poorFit && m.scaled) {
                t += in2 + "модель плохо описывает отсчёты: χ²/ν = "
                    + formatValue(m.pearsonChi2PerDegree.value_or(0.0), 3)
                    + "; с погрешностями, умноженными на √(χ²/ν):\n";
                t += componentsText(*m.scaled, m, in2 + "  ");
            }
        }
        // The plain law's χ² is given even if the model failed, as the measure of what the model
        // adds.
        t += in + "простой закон распада: " + chi2Text(a.plain) + "\n";
        // The plain law is the simpler model, and the drop in -2 ln L tells how much better the
        // counts are described. It can be turned into a p only when the model has more parameters
        // than the plain law; otherwise the difference is shown with a note in place of p.
        if (a.comparison) {
            const LikelihoodRatioTest& c = *a.comparison;
            t += in + "отношение правдоподобий против простого закона: Δ(−2 ln L) = "
                + formatValue(c.delta, 4) + ", " + degreesOfFreedom(c.degreesOfFreedom)
                + (c.pValue ? ", p = " + pValueText(*c.pValue)
                            : std::string(": параметров у модели не больше, p не определено"))
                + "\n";
        }
        if (a.line) {
            const CorrectedLineFit& c = *a.line;
            // Lists the corrections made to the counts. The comma is put in only when both apply,
            // so each of them also reads well alone.
            std::string what = asked.deadTime ? "с поправкой на мёртвое время" : "";
            if (asked.background)
                what += std::string(what.empty() ? "" : ", ") + "за вычетом фона";
            t += in + "прямая МНК по ln y' (y' — отсчёты " + what + "):\n";
            // Subtracting the background can leave fewer than two usable counts at different
            // times, and then no line can be drawn. The samples left out are listed after either
            // branch, since they explain the failure.
            if (c.line) {
                const LogLineFit& l = *c.line;
                t += in2 + "I0 = "
                    + (l.initialIntensity
                           ? formatMeasured(*l.initialIntensity, l.initialIntensityError)
                           : std::string("не определено (вне диапазона чисел)"))
                    + ", T = "
                    + (l.halfLife ? withUnit(formatMeasured(*l.halfLife, l.halfLifeError))
                                  : std::string("не определено (наклон равен 0)"))
                    + "\n";
                if (c.halfLifeErrorParts && c.halfLifeErrorParts->combined)
                    t += in2 + errorPartsText(*c.halfLifeErrorParts, "", l.halfLife);
            } else {
                t += in2 + "не подгоняется: над фоном меньше двух отсчётов в разные моменты\n";
            }
            if (!c.leftOut.empty())
                t += in2 + "не вошли отсчёты не выше фона (" + std::to_string(c.leftOut.size())
                    + "): " + sampleList(c.leftOut) + "\n";
        }
        // The list may be cut to 20 numbers by sampleList, so the full count is added after it.
        if (!a.largeDeadTimeCorrections.empty())
            t += in + "предупреждение: поправка на мёртвое время больше 10 % у отсчётов "
                + sampleList(a.largeDeadTimeCorrections) + " ("
                + std::to_string(a.largeDeadTimeCorrections.size()) + ")\n";
        return t;
    }

    std::FILE* out_;
    std::string unit_;
};

// A field with a comma, quote or line break is put in quotes, and quotes within it are doubled:
// a"b,c becomes "a""b,c". Other text is returned as it is. File names, the unit and error messages
// pass through here; numbers and the fixed names hold none of these characters.
std::string csvField(const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (const char c : text)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

// A missing value and an infinite one both give an empty cell, so the column stays numeric for the
// program that reads it.
std::string csvNumber(const std::optional<double>& v)
{
    return v && std::isfinite(*v) ? exact(*v) : std::string();
}

std::string_view kindName(HalfLifeInterval::Kind kind)
{
    switch (kind) {
    case HalfLifeInterval::Kind::bounded:
        return "bounded";
    case HalfLifeInterval::Kind::twoRays:
        return "two_rays";
    case HalfLifeInterval::Kind::undefined:
        break;
    }
    return "undefined";
}

// Interval ends may be infinite when the interval has one open side. They become a missing value
// here, and the kind column beside them still tells two rays from an undefined interval.
std::optional<double> definedOnly(double value)
{
    if (std::isfinite(value))
        return value;
    return std::nullopt;
}

// Two points lie on their line whatever they are, so R^2 tells nothing
// there; the text calls it undefined, and CSV and JSON say the same.
std::optional<double> residualRSquared(const DecayStatistics& s)
{
    if (s.sampleCount < 3)
        return std::nullopt;
    return s.line.rSquared;
}

// The columns a model run adds, before the error's two.
constexpr const char* modelColumns =
    "model_components,model_background,dead_time,interval,background_fallback,"
    "two_components_fallback,A1,sigma_A1,T1,sigma_T1,A2,sigma_A2,T2,sigma_T2,corr_T1_T2,B,"
    "sigma_B,background_error_source,sigma_T1_fit,sigma_T1_background,sigma_T1_total,"
    "sigma_T2_fit,sigma_T2_background,sigma_T2_total,model_chi2,model_dof,model_chi2_per_dof,"
    "model_p,model_poor_fit,scaled_sigma_T1,scaled_sigma_T2,model_minus_2lnL,plain_minus_2lnL,"
    "plain_chi2,plain_dof,plain_p,lr_delta,lr_dof,lr_p,line_I0,line_sigma_I0,line_T,"
    "line_sigma_T,line_sigma_T_fit,line_sigma_T_background,line_sigma_T_total,left_out_count,"
    "left_out,dead_time_warnings";

// One header line and then one row per file, each written at once. All rows must have the header's
// number of columns: 32 without the models and 81 with them. A column is therefore added in the
// header, in add or modelFields, and at the same place in both.
class CsvOutput : public FitOutput {
public:
    CsvOutput(std::FILE* out, std::string timeUnit, bool models)
        : out_(out), unit_(std::move(timeUnit)), models_(models)
    {
        std::string header = baseHeader_;
        // The models' columns go before ",error_number,error", so that the error stays in the last
        // two columns with and without models. The position is counted back from the end, and the
        // base header must keep ending in exactly that text.
        if (models_)
            header.insert(header.size() - std::string_view(",error_number,error").size(),
                          std::string(",") + modelColumns);
        header_ = header;
        header += "\n";
        std::fwrite(header.data(), 1, header.size(), out_);
    }

    void add(const FittedFile& file) override
    {
        // A row for every file, so that a failed one is seen in the table
        // too: its name, empty figures, the error's number and message.
        if (file.error) {
            std::string row = csvField(shownText(file.name));
            const std::string_view header = header_;
            // The commas are counted from the header, so this row fits both widths. Without models
            // the header has 31 commas: 29 follow the name and leave the 29 columns after it
            // empty, and the last two come with the error's number and message.
            row.append(static_cast<std::size_t>(std::count(header.begin(), header.end(), ',')) - 2,
                       ',');
            row += "," + std::to_string(file.error->number()) + "," + csvField(file.error->text())
                + "\n";
            std::fwrite(row.data(), 1, row.size(), out_);
            return;
        }
        const DecayStatistics& s = *file.statistics;
        const LogLineFit& line = s.line;
        const HalfLifeInterval& i = line.halfLife95;
        // Null pointers stand for a missing Poisson fit or missing scaled errors. Every figure
        // read through them falls back to none, which keeps the number of cells the same.
        const PoissonFit* p = s.poisson ? &*s.poisson : nullptr;
        const DecayEstimate* scaled = p && p->scaled ? &*p->scaled : nullptr;
        const std::optional<double> none;
        std::string row = csvField(shownText(file.name)) + "," + std::to_string(s.sampleCount) + ","
            + csvField(unit_);
        // Puts the comma before the value, so that an empty value still takes up its column. The
        // calls below must follow the order of baseHeader_ exactly, since nothing ties a value to
        // its name.
        const auto add = [&](const std::optional<double>& v) { row += "," + csvNumber(v); };
        add(line.initialIntensity);
        add(line.initialIntensityError);
        add(line.halfLife);
        add(line.halfLifeError);
        add(line.decayRate);
        add(line.decayRateError);
        add(residualRSquared(s));
        row += "," + std::string(kindName(i.kind));
        add(definedOnly(i.low));
        add(definedOnly(i.high));
        add(file.results.initialIntensity);
        add(file.results.halfLife);
        add(tableDeviation(file.results.halfLife, line));
        add(p ? p->initialIntensity : none);
        add(p ? p->initialIntensityError : none);
        add(p ? p->halfLife : none);
        add(p ? p->halfLifeError : none);
        add(p ? std::optional(p->decayRate) : none);
        add(p ? p->decayRateError : none);
        add(p ? std::optional(p->pearsonChi2) : none);
        // Goes through the format for doubles to share the handling of a missing fit. A value of 8
        // is written as 8, but 100000 as 1e+05, which is the shorter text, so this column is to be
        // read as a floating number.
        add(p ? std::optional(static_cast<double>(p->degreesOfFreedom)) : none);
        add(p ? p->pearsonChi2PerDegree : none);
        add(p ? p->pValue : none);
        // The cell has three states: 1 for a poor fit, 0 for one that passed, and empty where no
        // test could be made.
        row += p && p->pValue ? (p->poorFit ? ",1" : ",0") : ",";
        add(scaled ? scaled->initialIntensityError : none);
        add(scaled ? scaled->halfLifeError : none);
        add(scaled ? scaled->decayRateError : none);
        // The choice of columns is made once for the whole table, so when models_ is set every
        // file without an error must bring its counting analysis: it is dereferenced unchecked.
        if (models_)
            row += modelFields(*file.counting);
        row += ",,\n";  // no error
        std::fwrite(row.data(), 1, row.size(), out_);
    }

private:
    // Each of the model's columns, after a comma.
    static std::string modelFields(const CountingAnalysis& a)
    {
        // The cells come in the order of modelColumns, 49 of them on every path. Each starts with
        // its comma, so the result can be appended to a row that is already begun.
        const CountingOptions& asked = a.options;
        const ModelFit& m = a.model;
        const std::optional<double> none;
        std::string row = "," + std::to_string(componentsOf(m.shape)) + ","
            + std::string(backgroundName(m.shape.background));
        const auto add = [&](const std::optional<double>& v) { row += "," + csvNumber(v); };
        add(asked.deadTime);
        add(asked.interval);
        row += "," + std::string(backgroundFallbackName(a.backgroundFallback)) + ","
            + std::string(twoComponentFallbackName(a.twoComponentFallback));
        // Runs twice even for one component, and componentOf then gives null for the second, so A2
        // and T2 with their errors stay empty.
        for (std::size_t k = 0; k < 2; ++k) {
            const DecayEstimate* e = componentOf(m, k);
            add(e ? e->initialIntensity : none);
            add(e ? e->initialIntensityError : none);
            add(e ? e->halfLife : none);
            add(e ? e->halfLifeError : none);
        }
        add(m.correlation(Parameter::halfLife1, Parameter::halfLife2));
        // Gives the given B and S or the fitted ones in the same two columns; model_background
        // tells which they are.
        const BackgroundFigures b = backgroundOf(a);
        add(b.value);
        add(b.error);
        row += ","
            + (m.shape.background == BackgroundKind::fixed
                   ? std::string(backgroundErrorSourceName(a.backgroundErrorSource))
                   : std::string());
        for (std::size_t k = 0; k < 2; ++k) {
            const HalfLifeErrorParts* parts = errorPartsOf(m, k);
            add(parts ? parts->fromFit : none);
            add(parts ? parts->fromBackground : none);
            add(parts ? parts->combined : none);
        }
        // The model's figures below are shown only after convergence. The fallbacks, the given B
        // and the comparison with the plain law do not depend on this flag.
        const bool converged = m.outcome == ModelOutcome::converged;
        add(converged ? std::optional(m.pearsonChi2) : none);
        add(converged ? std::optional(static_cast<double>(m.degreesOfFreedom)) : none);
        add(converged ? m.pearsonChi2PerDegree : none);
        add(converged ? m.pValue : none);
        row += converged && m.pValue ? (m.poorFit ? ",1" : ",0") : ",";
        for (std::size_t k = 0; k < 2; ++k) {
            // Scaled errors need a converged fit, a set of scaled estimates and a k within it; the
            // test keeps this order, so nothing is dereferenced before it is known to exist.
            const bool has = converged && m.scaled && k < m.scaled->components.size();
            add(has ? m.scaled->components[k].halfLifeError : none);
        }
        add(converged ? std::optional(m.minusTwoLogLikelihood) : none);
        // The plain law is a fit of its own and may converge where the model did not, or the other
        // way round, so it has its own flag.
        const bool plain = a.plain.outcome == ModelOutcome::converged;
        add(plain ? std::optional(a.plain.minusTwoLogLikelihood) : none);
        add(plain ? std::optional(a.plain.pearsonChi2) : none);
        add(plain ? std::optional(static_cast<double>(a.plain.degreesOfFreedom)) : none);
        add(plain ? a.plain.pValue : none);
        add(a.comparison ? std::optional(a.comparison->delta) : none);
        add(a.comparison ? std::optional(static_cast<double>(a.comparison->degreesOfFreedom))
                         : none);
        add(a.comparison ? a.comparison->pValue : none);
        // There may be a corrected-line analysis without a line in it, when too few counts were
        // left. Both levels are tested here, while the samples left out are reported from the
        // outer one.
        const LogLineFit* line = a.line && a.line->line ? &*a.line->line : nullptr;
        const HalfLifeErrorParts* parts =
            a.line && a.line->halfLifeErrorParts ? &*a.line->halfLifeErrorParts : nullptr;
        add(line ? line->initialIntensity : none);
        add(line ? line->initialIntensityError : none);
        add(line ? line->halfLife : none);
        add(line ? line->halfLifeError : none);
        add(parts ? parts->fromFit : none);
        add(parts ? parts->fromBackground : none);
        add(parts ? parts->combined : none);
        // An empty cell means that no corrected line was asked for or made, and 0 means that one
        // was and no sample was left out.
        row += "," + (a.line ? std::to_string(a.line->leftOut.size()) : std::string());
        row += "," + (a.line ? sampleNumbers(a.line->leftOut) : std::string());
        row += "," + sampleNumbers(a.largeDeadTimeCorrections);
        return row;
    }

    static constexpr const char* baseHeader_ =
        "file,n,time_unit,I0,sigma_I0,T,sigma_T,lambda,sigma_lambda,R2,T95_kind,T95_low,T95_high,"
        "table_I0,"
        "table_T,table_T_off_sigma,poisson_I0,poisson_sigma_I0,poisson_T,poisson_sigma_T,"
        "poisson_lambda,poisson_sigma_lambda,chi2,dof,chi2_per_dof,p,poor_fit,scaled_sigma_I0,"
        "scaled_sigma_T,scaled_sigma_lambda,error_number,error";
    std::FILE* out_;
    std::string unit_;
    bool models_;
    // The header without its newline, kept so that rows of failed files can count its commas.
    std::string header_ = baseHeader_;
};

// JSON is written as text: QJsonDocument gives a large integer as its
// shortest digits padded with zeros (41036509842767870), not the shortest
// text that reads back as the same double.
std::string jsonString(std::string_view utf8)
{
    std::string text = "\"";
    // Works byte by byte and passes the bytes of UTF-8 letters through, which JSON allows. The
    // text must be valid UTF-8 already, as nothing here checks it.
    for (const char c : utf8) {
        if (c == '"' || c == '\\') {
            text += '\\';
            // JSON requires an escape for quotes, backslashes and the control characters below
            // 0x20. The cast in the next test matters: where char is signed, a byte of a Cyrillic
            // letter is negative and would be taken for a control character.
            text += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(c));
            text += escape;
        } else {
            text += c;
        }
    }
    return text + "\"";
}

// JSON has no way to write infinity or NaN, so these become null just as a missing value does.
std::string jsonNumber(const std::optional<double>& v)
{
    return v && std::isfinite(*v) ? exact(*v) : std::string("null");
}

// An object of members whose values are JSON texts already, in this order.
using JsonMembers = std::vector<std::pair<std::string_view, std::string>>;

// Only the keys are quoted here. A value that is a string must have passed through jsonString
// already, or the result is no JSON. The keys are views, so their text must outlive the list; the
// callers use literals.
std::string jsonObject(const JsonMembers& members)
{
    std::string text = "{";
    for (const auto& [key, value] : members) {
        // A length above 1 means that something follows the opening brace, so the comma goes
        // between members and never before the first.
        if (text.size() > 1)
            text += ", ";
        text += jsonString(key) + ": " + value;
    }
    return text + "}";
}

// The items must be JSON texts already, as for jsonObject. An empty list gives [], which a reader
// can tell from null.
std::string jsonArray(const std::vector<std::string>& items)
{
    std::string text = "[";
    for (const std::string& item : items) {
        if (text.size() > 1)
            text += ", ";
        text += item;
    }
    return text + "]";
}

// Writes the figures that all estimates share and then the members special to one of them, such as
// R2 or chi2. Every estimate in the document thus has the same first ten keys. The keys in more
// must not repeat those, since nothing removes duplicates.
std::string jsonEstimate(const DecayEstimate& e, JsonMembers more)
{
    JsonMembers members{
        {"slope", jsonNumber(e.slope)},          {"slope_error", jsonNumber(e.slopeError)},
        {"intercept", jsonNumber(e.intercept)},  {"intercept_error", jsonNumber(e.interceptError)},
        {"I0", jsonNumber(e.initialIntensity)},  {"I0_error", jsonNumber(e.initialIntensityError)},
        {"T", jsonNumber(e.halfLife)},           {"T_error", jsonNumber(e.halfLifeError)},
        {"decay_rate", jsonNumber(e.decayRate)}, {"decay_rate_error", jsonNumber(e.decayRateError)},
    };
    members.insert(members.end(), more.begin(), more.end());
    return jsonObject(members);
}

// Keeps each file's object as finished text and writes nothing until finish. Memory therefore
// grows with the number of files and their samples, and a run that stops before finish leaves no
// output.
class JsonOutput : public FitOutput {
public:
    JsonOutput(std::FILE* out, std::string timeUnit) : out_(out), unit_(std::move(timeUnit)) {}

    void add(const FittedFile& file) override
    {
        // The file's name is the first member in both cases. A failed file gets only its error
        // besides, so a reader should look for "error" before asking for figures.
        JsonMembers entry{{"file", jsonString(shownText(file.name))}};
        if (file.error) {
            entry.emplace_back("error",
                               jsonObject({{"number", std::to_string(file.error->number())},
                                           {"message", jsonString(file.error->what())}}));
            files_.push_back(jsonObject(entry));
            return;
        }
        const DecayStatistics& s = *file.statistics;
        entry.emplace_back("n", std::to_string(s.sampleCount));
        entry.emplace_back("time_unit", unit_.empty() ? std::string("null") : jsonString(unit_));
        // The window's single-precision figures, under names that say so.
        entry.emplace_back("table_I0", exact(static_cast<double>(file.results.initialIntensity)));
        // The single-precision value is widened and written with the digits of a double, so that
        // nothing is lost: a single-precision 0.1 comes out as 0.10000000149011612.
        entry.emplace_back("table_T", exact(static_cast<double>(file.results.halfLife)));
        entry.emplace_back("table_T_off_sigma",
                           jsonNumber(tableDeviation(file.results.halfLife, s.line)));
        std::vector<std::string> lines;
        const std::string_view list = file.list.text();
        // Cuts the table into lines and leaves the newlines out. The search goes on one past each
        // newline found, so the text must end with a newline for the loop to come to its end. An
        // empty text gives an empty array.
        for (std::size_t start = 0; start < list.size();) {
            const std::size_t end = list.find('\n', start);
            lines.push_back(jsonString(list.substr(start, end - start)));
            start = end + 1;
        }
        std::vector<std::string> rows;
        // The rows carry the numbers and also their text as the table shows it, so a reader can
        // take either without parsing the lines.
        for (const CollectedReport::Row& row : file.list.rows())
            rows.push_back(jsonObject({
                {"k", std::to_string(row.fields.number)},
                {"time", exact(static_cast<double>(row.fields.time))},
                {"measured", exact(static_cast<double>(row.fields.measured))},
                {"fitted", exact(static_cast<double>(row.fields.fitted))},
                {"text", jsonString(file.list.textOf(row))},
            }));
        entry.emplace_back("lines", jsonArray(lines));
        entry.emplace_back("rows", jsonArray(rows));
        const HalfLifeInterval& i = s.line.halfLife95;
        const std::string interval = jsonObject({{"kind", jsonString(kindName(i.kind))},
                                                 {"low", jsonNumber(definedOnly(i.low))},
                                                 {"high", jsonNumber(definedOnly(i.high))}});
        entry.emplace_back(
            "least_squares_on_ln_y",
            jsonEstimate(s.line, {{"R2", jsonNumber(residualRSquared(s))}, {"T_95", interval}}));
        // The key stays in the object with null when there is no Poisson fit, so its absence needs
        // no separate handling by the reader.
        std::string poisson = "null";
        if (s.poisson) {
            const PoissonFit& p = *s.poisson;
            poisson = jsonEstimate(
                p,
                {{"chi2", jsonNumber(p.pearsonChi2)},
                 {"dof", std::to_string(p.degreesOfFreedom)},
                 {"chi2_per_dof", jsonNumber(p.pearsonChi2PerDegree)},
                 {"p_value", jsonNumber(p.pValue)},
                 {"poor_fit", p.pValue ? (p.poorFit ? "true" : "false") : "null"},
                 {"scaled", p.scaled ? jsonEstimate(*p.scaled, {}) : std::string("null")},
                 {"iterations", std::to_string(s.poissonIterations)}});
        }
        entry.emplace_back("poisson_maximum_likelihood", poisson);
        // Unlike the Poisson member, this key is left out altogether when no counting model was
        // asked for.
        if (file.counting)
            entry.emplace_back("counting_models", countingJson(*file.counting));
        files_.push_back(jsonObject(entry));
    }

    void finish() override
    {
        // A file to a line, for a reader and for tools that take lines.
        std::string text = "{\"program\": \"decayfit\", \"files\": [\n";
        // The comma goes after every file but the last, as JSON allows none before the closing
        // bracket. No files give an empty array.
        for (std::size_t i = 0; i < files_.size(); ++i)
            text += files_[i] + (i + 1 < files_.size() ? ",\n" : "\n");
        text += "]}\n";
        std::fwrite(text.data(), 1, text.size(), out_);
    }

private:
    // Numbers the samples from 1 to match "k" in the rows, and gives all of them, without the
    // limit that sampleList has.
    static std::string jsonNumbers(const std::vector<std::size_t>& samples)
    {
        std::vector<std::string> numbers;
        numbers.reserve(samples.size());
        for (const std::size_t k : samples)
            numbers.push_back(std::to_string(k + 1));
        return jsonArray(numbers);
    }

    // Takes a pointer so that the callers can pass on a missing part as it is, and null then
    // stands for the whole object.
    static std::string errorPartsJson(const HalfLifeErrorParts* parts)
    {
        if (!parts)
            return "null";
        return jsonObject({{"fit", jsonNumber(parts->fromFit)},
                           {"background", jsonNumber(parts->fromBackground)},
                           {"combined", jsonNumber(parts->combined)}});
    }

    // The estimates may be the fit's own or its scaled ones; the parts of T's error are taken from
    // the fit in both cases.
    static std::string componentsJson(const ModelEstimates& estimates, const ModelFit& fit)
    {
        std::vector<std::string> components;
        for (std::size_t k = 0; k < estimates.components.size(); ++k)
            components.push_back(
                jsonEstimate(estimates.components[k],
                             {{"T_error_parts", errorPartsJson(errorPartsOf(fit, k))}}));
        return jsonArray(components);
    }

    // Describes any of the fits: the model, the plain law or a refused one. The flag isModel says
    // that m is the analysis's own model, whose B and error then come from backgroundOf; the other
    // fits use the figures they hold themselves.
    static std::string modelJson(const ModelFit& m, const CountingAnalysis& a, bool isModel)
    {
        JsonMembers members{
            {"components", std::to_string(componentsOf(m.shape))},
            {"background_kind", jsonString(backgroundName(m.shape.background))},
            {"dead_time_ratio", jsonNumber(m.shape.deadTimeRatio)},
            {"converged", m.outcome == ModelOutcome::converged ? "true" : "false"},
            {"iterations", std::to_string(m.iterations)},
        };
        // Gives the same keys as a converged fit, each with null, so that a reader finds one
        // structure in both cases. A member added below must be added to this list too.
        if (m.outcome != ModelOutcome::converged) {
            for (const char* key : {"estimates", "background", "background_error", "parameters",
                                    "correlation", "minus_two_log_likelihood", "chi2", "dof",
                                    "chi2_per_dof", "p_value", "poor_fit", "scaled"})
                members.emplace_back(key, "null");
            return jsonObject(members);
        }
        members.emplace_back("estimates", componentsJson(m.estimates, m));
        // The model's B with its error (S for a fixed B); the plain decay's is 0.
        const BackgroundFigures b = isModel
            ? backgroundOf(a)
            : BackgroundFigures{m.background, m.estimates.backgroundError};
        members.emplace_back("background", jsonNumber(b.value));
        members.emplace_back("background_error", jsonNumber(b.error));
        std::vector<std::string> names;
        std::vector<std::string> rows;
        // Builds the names and the matrix in one pass, so row and column i belong to name i.
        for (const Parameter p : m.parameters) {
            names.push_back(jsonString(parameterName(p)));
            std::vector<std::string> row;
            // The diagonal is set to 1 here and only the pairs of different parameters are asked
            // of the fit. A pair without a value becomes null, which keeps the matrix square.
            for (const Parameter q : m.parameters)
                row.push_back(jsonNumber(p == q ? std::optional(1.0) : m.correlation(p, q)));
            rows.push_back(jsonArray(row));
        }
        members.emplace_back("parameters", jsonArray(names));
        members.emplace_back("correlation", jsonArray(rows));
        members.emplace_back("minus_two_log_likelihood", jsonNumber(m.minusTwoLogLikelihood));
        members.emplace_back("chi2", jsonNumber(m.pearsonChi2));
        members.emplace_back("dof", std::to_string(m.degreesOfFreedom));
        members.emplace_back("chi2_per_dof", jsonNumber(m.pearsonChi2PerDegree));
        members.emplace_back("p_value", jsonNumber(m.pValue));
        members.emplace_back("poor_fit", m.pValue ? (m.poorFit ? "true" : "false") : "null");
        members.emplace_back(
            "scaled",
            m.scaled ? jsonObject({{"estimates", componentsJson(*m.scaled, m)},
                                   {"background_error", jsonNumber(m.scaled->backgroundError)}})
                     : "null");
        return jsonObject(members);
    }

    std::string countingJson(const CountingAnalysis& a) const
    {
        // Repeats what was asked for beside what was fitted, so that a fallback can be seen from
        // the document alone.
        const CountingOptions& asked = a.options;
        const auto optionalNumber = [](const std::optional<double>& v) { return jsonNumber(v); };
        const std::string requested = jsonObject({
            {"components", asked.components == ComponentCount::two ? "2" : "1"},
            {"background", optionalNumber(asked.background)},
            {"background_error", asked.background ? jsonNumber(a.backgroundError) : "null"},
            {"background_error_source",
             asked.background ? jsonString(backgroundErrorSourceName(a.backgroundErrorSource))
                              : "null"},
            {"fit_background", asked.fitBackground ? "true" : "false"},
            {"dead_time", optionalNumber(asked.deadTime)},
            {"interval", optionalNumber(asked.interval)},
        });
        std::string comparison = "null";
        if (a.comparison)
            comparison =
                jsonObject({{"delta_minus_two_log_likelihood", jsonNumber(a.comparison->delta)},
                            {"dof", std::to_string(a.comparison->degreesOfFreedom)},
                            {"p_value", jsonNumber(a.comparison->pValue)}});
        // The value null means that there is no corrected-line analysis. If there is one but no
        // line could be drawn, the object is written with a null estimate and still lists the
        // samples left out.
        std::string line = "null";
        if (a.line) {
            const CorrectedLineFit& c = *a.line;
            line = jsonObject(
                {{"estimate",
                  c.line ? jsonEstimate(*c.line, {{"R2", jsonNumber(c.line->rSquared)}})
                         : std::string("null")},
                 {"T_error_parts",
                  errorPartsJson(c.halfLifeErrorParts ? &*c.halfLifeErrorParts : nullptr)},
                 {"left_out", jsonNumbers(c.leftOut)}});
        }
        // The refused fits are given even when they did not converge, with "converged" false,
        // whereas the text shows only converged ones. Each is null when nothing was refused.
        return jsonObject({
            {"requested", requested},
            {"time_unit", unit_.empty() ? std::string("null") : jsonString(unit_)},
            {"model", modelJson(a.model, a, true)},
            {"plain", modelJson(a.plain, a, false)},
            {"background_fallback", jsonString(backgroundFallbackName(a.backgroundFallback))},
            {"two_components_fallback",
             jsonString(twoComponentFallbackName(a.twoComponentFallback))},
            {"refused_background",
             a.refusedBackground ? modelJson(*a.refusedBackground, a, false) : "null"},
            {"refused_two_components",
             a.refusedTwoComponents ? modelJson(*a.refusedTwoComponents, a, false) : "null"},
            {"likelihood_ratio", comparison},
            {"corrected_line", line},
            {"dead_time_warnings", jsonNumbers(a.largeDeadTimeCorrections)},
        });
    }

    std::FILE* out_;
    std::string unit_;
    std::vector<std::string> files_;
};

}  // namespace

// The stream is not closed here or by the classes, so it belongs to the caller and must stay open
// as long as the output is used. Only CSV needs countingModels beforehand, because its header is
// written before the first file is known; the others look at each file.
std::unique_ptr<FitOutput> makeFitOutput(OutputFormat format, std::FILE* out,
                                         const std::string& timeUnit, bool countingModels)
{
    // The unit is made fit for showing once, here, so the classes can write it as it stands.
    const std::string unit = shownText(timeUnit);
    switch (format) {
    case OutputFormat::Csv:
        return std::make_unique<CsvOutput>(out, unit, countingModels);
    case OutputFormat::Json:
        return std::make_unique<JsonOutput>(out, unit);
    case OutputFormat::Text:
        break;
    }
    return std::make_unique<TextOutput>(out, unit);
}

}  // namespace decayfit
