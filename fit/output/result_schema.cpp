#include "fit/output/result_schema.h"

#include <cmath>
#include <optional>
#include <span>
#include <string>

#include "fit/output/figure_names.h"
#include "fit/output/file_warnings.h"
#include "fit/output/quote_text.h"
#include "fit/output/schema_fields.h"
#include "runtime/shown_text.h"

namespace decayfit {

namespace {

using Json = ResultJson;

// A member that is not written at all (the models' part without a model).
const Json absent(Json::value_t::discarded);

Json number(const std::optional<double>& v)
{
    return jsonNumber(v);
}

Json number(double v)
{
    return number(std::optional(v));
}

Json flag(bool present, bool value)
{
    return present ? Json(value) : Json(nullptr);
}

Json timeUnitJson(const FileAnalysis& f)
{
    return f.options.timeUnit.empty() ? Json(nullptr) : Json(shownText(f.options.timeUnit));
}

Json sampleNumbers(const std::vector<std::size_t>& samples)
{
    Json numbers = Json::array();
    for (const std::size_t k : samples)
        numbers.push_back(k + 1);
    return numbers;
}

constexpr FieldUnit none = FieldUnit::none;
constexpr FieldUnit time = FieldUnit::time;
constexpr FieldUnit rate = FieldUnit::inverseTime;
constexpr FieldUnit intensity = FieldUnit::intensity;
constexpr FieldUnit seconds = FieldUnit::seconds;

// An estimate of ln y = a + b x and the figures that follow from it.
const Field<DecayEstimate> estimateFields[] = {
    {"slope", rate, "b", [](const DecayEstimate& e) { return number(e.slope); }},
    {"slope_error", rate, "σ(b)", [](const DecayEstimate& e) { return number(e.slopeError); }},
    {"intercept", none, "a = ln I0", [](const DecayEstimate& e) { return number(e.intercept); }},
    {"intercept_error", none, "σ(a)",
     [](const DecayEstimate& e) { return number(e.interceptError); }},
    {"I0", intensity, "I0 = e^a",
     [](const DecayEstimate& e) { return number(e.initialIntensity); }},
    {"I0_error", intensity, "σ(I0)",
     [](const DecayEstimate& e) { return number(e.initialIntensityError); }},
    {"T", time, "the half-life ln 2/λ", [](const DecayEstimate& e) { return number(e.halfLife); }},
    {"T_error", time, "σ(T)", [](const DecayEstimate& e) { return number(e.halfLifeError); }},
    {"decay_rate", rate, "λ = −b", [](const DecayEstimate& e) { return number(e.decayRate); }},
    {"decay_rate_error", rate, "σ(λ)",
     [](const DecayEstimate& e) { return number(e.decayRateError); }},
};

Json estimateJson(const DecayEstimate& e)
{
    return objectOf<DecayEstimate>(estimateFields, e);
}

// Two samples lie on their line whatever they are, so R^2 tells nothing
// there; the text calls it undefined, and the document says the same.
Json residualRSquared(const DecayStatistics& s)
{
    return s.sampleCount < 3 ? Json(nullptr) : number(s.line->rSquared);
}

const Field<HalfLifeInterval> intervalFields[] = {
    {"kind", none, "bounded, two_rays (T ≤ low or T ≥ high) or undefined",
     [](const HalfLifeInterval& i) { return Json(halfLifeIntervalName(i.kind)); }},
    {"low", time, "its lower end", [](const HalfLifeInterval& i) { return number(i.low); }},
    {"high", time, "its upper end", [](const HalfLifeInterval& i) { return number(i.high); }},
};

const Field<DecayStatistics> lineFields[] = {
    {"R2", none, "R² of the line on ln y (null for n = 2)",
     [](const DecayStatistics& s) { return residualRSquared(s); }},
    {"T_95", time, "the 95 % interval of T from Student's t",
     [](const DecayStatistics& s) {
         return objectOf<HalfLifeInterval>(intervalFields, s.line->halfLife95);
     }},
};

Json lineJson(const DecayStatistics& s)
{
    if (!s.line)
        return Json(nullptr);  // a count of 0: no ln y
    Json object = estimateJson(*s.line);
    object.update(objectOf<DecayStatistics>(lineFields, s));
    return object;
}

struct PoissonOf {
    const PoissonFit& fit;
    int iterations;
};

const Field<PoissonOf> poissonFields[] = {
    {"chi2", none, "Pearson's χ²", [](const PoissonOf& p) { return number(p.fit.pearsonChi2); }},
    {"dof", none, "its degrees of freedom n − 2",
     [](const PoissonOf& p) { return Json(p.fit.degreesOfFreedom); }},
    {"chi2_per_dof", none, "χ²/ν",
     [](const PoissonOf& p) { return number(p.fit.pearsonChi2PerDegree); }},
    {"p_value", none, "the upper tail of χ²",
     [](const PoissonOf& p) { return number(p.fit.pValue); }},
    {"poor_fit", none, "p < 0.01",
     [](const PoissonOf& p) { return flag(p.fit.pValue.has_value(), p.fit.poorFit); }},
    {"scaled", none, "the estimate with its errors times √(χ²/ν)",
     [](const PoissonOf& p) { return p.fit.scaled ? estimateJson(*p.fit.scaled) : Json(nullptr); }},
    {"iterations", none, "Newton steps taken",
     [](const PoissonOf& p) { return Json(p.iterations); }},
};

Json poissonJson(const DecayStatistics& s)
{
    if (!s.poisson)
        return nullptr;
    Json object = estimateJson(*s.poisson);
    object.update(objectOf<PoissonOf>(poissonFields, {*s.poisson, s.poissonIterations}));
    return object;
}

const Field<HalfLifeErrorParts> errorPartsFields[] = {
    {"fit", time, "σ(T) of the fit, B taken as exact",
     [](const HalfLifeErrorParts& p) { return number(p.fromFit); }},
    {"background", time, "σ(T) from S, |dT/dB|·S",
     [](const HalfLifeErrorParts& p) { return number(p.fromBackground); }},
    {"combined", time, "the root of the sum of their squares",
     [](const HalfLifeErrorParts& p) { return number(p.combined); }},
};

Json errorPartsJson(const HalfLifeErrorParts* parts)
{
    return parts ? objectOf<HalfLifeErrorParts>(errorPartsFields, *parts) : Json(nullptr);
}

// A fit of a counting model: the model given, the plain decay or a fit a
// fallback refused. Only the model given shows a fixed B with its S.
struct ModelOf {
    const ModelFit& fit;
    const CountingAnalysis& analysis;
    bool isModel;
    bool converged() const { return fit.outcome == ModelOutcome::converged; }
};

Json componentsJson(const ModelEstimates& estimates, const ModelFit& fit)
{
    Json components = Json::array();
    for (std::size_t k = 0; k < estimates.components.size(); ++k) {
        Json component = estimateJson(estimates.components[k]);
        component["T_error_parts"] = errorPartsJson(
            k < fit.halfLifeErrorParts.size() ? &fit.halfLifeErrorParts[k] : nullptr);
        components.push_back(std::move(component));
    }
    return components;
}

// The model's B with its error (S for a fixed B); the plain decay's is 0.
std::pair<std::optional<double>, std::optional<double>> backgroundOf(const ModelOf& m)
{
    if (!m.isModel)
        return {m.fit.background, m.fit.estimates.backgroundError};
    switch (m.fit.shape.background) {
    case BackgroundKind::fixed:
        return {m.fit.background, m.analysis.backgroundError};
    case BackgroundKind::fitted:
        return {m.fit.background, m.fit.estimates.backgroundError};
    case BackgroundKind::none:
        break;
    }
    return {};
}

Json correlationJson(const ModelFit& fit)
{
    Json rows = Json::array();
    for (const Parameter p : fit.parameters) {
        Json row = Json::array();
        for (const Parameter q : fit.parameters)
            row.push_back(number(p == q ? std::optional(1.0) : fit.correlation(p, q)));
        rows.push_back(std::move(row));
    }
    return rows;
}

// A figure of a converged fit; null otherwise.
template <class Figure>
Json ifConverged(const ModelOf& m, Figure figure)
{
    return m.converged() ? Json(figure(m.fit)) : Json(nullptr);
}

const Field<ModelOf> modelFields[] = {
    {"components", none, "1 or 2",
     [](const ModelOf& m) { return Json(m.fit.shape.components == ComponentCount::two ? 2 : 1); }},
    {"background_kind", none, "none, fixed or fitted",
     [](const ModelOf& m) { return Json(backgroundKindName(m.fit.shape.background)); }},
    {"dead_time_ratio", none, "τ/Δt",
     [](const ModelOf& m) { return number(m.fit.shape.deadTimeRatio); }},
    {"converged", none, "whether the fit converged",
     [](const ModelOf& m) { return Json(m.converged()); }},
    {"iterations", none, "Newton steps taken",
     [](const ModelOf& m) { return Json(m.fit.iterations); }},
    {"estimates", none,
     "one per component, the shorter-lived first: an estimate with T_error_parts",
     [](const ModelOf& m) {
         return ifConverged(m, [](const ModelFit& f) { return componentsJson(f.estimates, f); });
     }},
    {"background", intensity, "B (fixed: as given; fitted: the estimate)",
     [](const ModelOf& m) {
         return m.converged() ? number(backgroundOf(m).first) : Json(nullptr);
     }},
    {"background_error", intensity, "σ(B) (fixed: S)",
     [](const ModelOf& m) {
         return m.converged() ? number(backgroundOf(m).second) : Json(nullptr);
     }},
    {"parameters", none, "the free parameters: A1, T1, A2, T2, B",
     [](const ModelOf& m) {
         return ifConverged(m, [](const ModelFit& f) {
             Json names = Json::array();
             for (const Parameter p : f.parameters)
                 names.push_back(parameterName(p));
             return names;
         });
     }},
    {"correlation", none, "the matrix of their correlations",
     [](const ModelOf& m) { return ifConverged(m, correlationJson); }},
    {"minus_two_log_likelihood", none, "−2 ln L, ln y! included",
     [](const ModelOf& m) {
         return m.converged() ? number(m.fit.minusTwoLogLikelihood) : Json(nullptr);
     }},
    {"chi2", none, "Pearson's χ²",
     [](const ModelOf& m) { return m.converged() ? number(m.fit.pearsonChi2) : Json(nullptr); }},
    {"dof", none, "n − (free parameters)",
     [](const ModelOf& m) {
         return ifConverged(m, [](const ModelFit& f) { return f.degreesOfFreedom; });
     }},
    {"chi2_per_dof", none, "χ²/ν",
     [](const ModelOf& m) {
         return m.converged() ? number(m.fit.pearsonChi2PerDegree) : Json(nullptr);
     }},
    {"p_value", none, "the upper tail of χ²",
     [](const ModelOf& m) { return m.converged() ? number(m.fit.pValue) : Json(nullptr); }},
    {"poor_fit", none, "p < 0.01",
     [](const ModelOf& m) { return flag(m.converged() && m.fit.pValue, m.fit.poorFit); }},
    {"scaled", none, "estimates and background_error with the errors times √(χ²/ν)",
     [](const ModelOf& m) {
         if (!m.converged() || !m.fit.scaled)
             return Json(nullptr);
         return Json{{"estimates", componentsJson(*m.fit.scaled, m.fit)},
                     {"background_error", number(m.fit.scaled->backgroundError)}};
     }},
};

Json modelJson(const ModelFit& fit, const CountingAnalysis& analysis, bool isModel)
{
    return objectOf<ModelOf>(modelFields, {fit, analysis, isModel});
}

const Field<CountingAnalysis> requestedFields[] = {
    {"components", none, "1 or 2 (--model)",
     [](const CountingAnalysis& a) {
         return Json(a.options.components == ComponentCount::two ? 2 : 1);
     }},
    {"background", intensity, "B of --background",
     [](const CountingAnalysis& a) { return number(a.options.background); }},
    {"background_error", intensity, "S, the error of B",
     [](const CountingAnalysis& a) {
         return a.options.background ? number(a.backgroundError) : Json(nullptr);
     }},
    {"background_error_source", none, "given, square_root_of_b or zero_not_a_count",
     [](const CountingAnalysis& a) {
         return a.options.background ? Json(backgroundErrorSourceName(a.backgroundErrorSource))
                                     : Json(nullptr);
     }},
    {"fit_background", none, "--fit-background",
     [](const CountingAnalysis& a) { return Json(a.options.fitBackground); }},
    {"dead_time", seconds, "τ of --dead-time",
     [](const CountingAnalysis& a) { return number(a.options.deadTime); }},
    {"interval", seconds, "Δt of --interval",
     [](const CountingAnalysis& a) { return number(a.options.interval); }},
};

const Field<CorrectedLineFit> correctedLineFields[] = {
    {"estimate", none, "the line's estimate with R2, or null without two samples above B",
     [](const CorrectedLineFit& c) {
         if (!c.line)
             return Json(nullptr);
         Json estimate = estimateJson(*c.line);
         estimate["R2"] = number(c.line->rSquared);
         return estimate;
     }},
    {"T_error_parts", time, "σ(T) with a fixed background: fit, background, combined",
     [](const CorrectedLineFit& c) {
         return errorPartsJson(c.halfLifeErrorParts ? &*c.halfLifeErrorParts : nullptr);
     }},
    {"left_out", none, "the samples at or below B, numbered from 1",
     [](const CorrectedLineFit& c) { return sampleNumbers(c.leftOut); }},
    {"left_out_count", none, "how many they are",
     [](const CorrectedLineFit& c) { return Json(c.leftOut.size()); }},
};

const Field<LikelihoodRatioTest> likelihoodRatioFields[] = {
    {"delta_minus_two_log_likelihood", none, "Δ(−2 ln L) of the plain decay against the model",
     [](const LikelihoodRatioTest& t) { return number(t.delta); }},
    {"dof", none, "the model's extra free parameters",
     [](const LikelihoodRatioTest& t) { return Json(t.degreesOfFreedom); }},
    {"p_value", none, "the upper tail of χ² of them (null without any)",
     [](const LikelihoodRatioTest& t) { return number(t.pValue); }},
};

// The requested options and the models, in the order the text gives them.
const Field<FileAnalysis> countingFields[] = {
    {"requested", none,
     "the options: components, background, background_error, "
     "background_error_source, fit_background, dead_time, interval",
     [](const FileAnalysis& f) {
         return objectOf<CountingAnalysis>(requestedFields, *f.counting);
     }},
    {"time_unit", none, "--time-unit, or null",
     [](const FileAnalysis& f) { return timeUnitJson(f); }},
    {"model", none, "the model given: the one asked for, or what the fallbacks left of it",
     [](const FileAnalysis& f) { return modelJson(f.counting->model, *f.counting, true); }},
    {"plain", none, "the plain decay fitted the same way",
     [](const FileAnalysis& f) { return modelJson(f.counting->plain, *f.counting, false); }},
    {"background_fallback", none, "none, singular_information or not_converged",
     [](const FileAnalysis& f) {
         return Json(backgroundFallbackName(f.counting->backgroundFallback));
     }},
    {"two_components_fallback", none,
     "none, singular_information, not_decaying, component_undetermined, half_lives_close or "
     "not_converged",
     [](const FileAnalysis& f) {
         return Json(twoComponentFallbackName(f.counting->twoComponentFallback));
     }},
    {"refused_background", none, "the fit with B that a fallback refused, or null",
     [](const FileAnalysis& f) {
         const auto& refused = f.counting->refusedBackground;
         return refused ? modelJson(*refused, *f.counting, false) : Json(nullptr);
     }},
    {"refused_two_components", none, "the fit of two components that a fallback refused, or null",
     [](const FileAnalysis& f) {
         const auto& refused = f.counting->refusedTwoComponents;
         return refused ? modelJson(*refused, *f.counting, false) : Json(nullptr);
     }},
    {"likelihood_ratio", none,
     "against the plain decay: delta_minus_two_log_likelihood, dof, p_value",
     [](const FileAnalysis& f) {
         const auto& test = f.counting->comparison;
         return test ? objectOf<LikelihoodRatioTest>(likelihoodRatioFields, *test) : Json(nullptr);
     }},
    {"corrected_line", none,
     "the line on ln y' of the corrected counts: estimate, T_error_parts, left_out, left_out_count",
     [](const FileAnalysis& f) {
         const auto& line = f.counting->line;
         return line ? objectOf<CorrectedLineFit>(correctedLineFields, *line) : Json(nullptr);
     }},
    {"dead_time_warnings", none, "the samples whose dead-time correction exceeds 10 %",
     [](const FileAnalysis& f) { return sampleNumbers(f.counting->largeDeadTimeCorrections); }},
};

Json linesJson(const CollectedReport& list)
{
    Json lines = Json::array();
    const std::string_view text = list.text();
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

struct RowOf {
    const CollectedReport& list;
    const CollectedReport::Row& row;
};

const Field<RowOf> rowFields[] = {
    {"k", none, "the sample's number, from 1",
     [](const RowOf& r) { return Json(r.row.fields.number); }},
    {"time", time, "its time (single precision)",
     [](const RowOf& r) { return Json(static_cast<double>(r.row.fields.time)); }},
    {"measured", intensity, "its intensity Yэ",
     [](const RowOf& r) { return Json(static_cast<double>(r.row.fields.measured)); }},
    {"fitted", intensity, "the table's law there, Yр",
     [](const RowOf& r) { return Json(static_cast<double>(r.row.fields.fitted)); }},
    {"text", none, "the row as the list shows it",
     [](const RowOf& r) { return Json(r.list.textOf(r.row)); }},
};

Json rowsJson(const CollectedReport& list)
{
    Json rows = Json::array();
    for (const CollectedReport::Row& row : list.rows())
        rows.push_back(objectOf<RowOf>(rowFields, {list, row}));
    return rows;
}

const Field<QuotedHalfLife> quotedHalfLifeFields[] = {
    {"T", time, "the half-life to quote", [](const QuotedHalfLife& t) { return number(t.value); }},
    {"T_error", time, "its σ, with every part the model knows (scaled where the fit is poor)",
     [](const QuotedHalfLife& t) { return number(t.error); }},
    {"T95_low", time, "the lower end of its 95 % interval",
     [](const QuotedHalfLife& t) { return number(t.low95); }},
    {"T95_high", time, "the upper end of its 95 % interval",
     [](const QuotedHalfLife& t) { return number(t.high95); }},
};

const Field<FileAnalysis> quoteFields[] = {
    {"model", none,
     "line, poisson, or poisson with the model's parts (+fixed_background, "
     "+fitted_background, +dead_time, +two_components)",
     [](const FileAnalysis& f) { return Json(quoteModelName(*f.quote)); }},
    {"half_lives", none, "T, T_error, T95_low and T95_high of each component, ascending",
     [](const FileAnalysis& f) {
         Json list = Json::array();
         for (const QuotedHalfLife& t : f.quote->halfLives)
             list.push_back(objectOf<QuotedHalfLife>(quotedHalfLifeFields, t));
         return list;
     }},
    {"interval_method", none, "student, profile_likelihood or wald",
     [](const FileAnalysis& f) { return Json(intervalMethodName(f.quote->intervalMethod)); }},
    {"unit", none, "the times' unit (--time-unit), or null",
     [](const FileAnalysis& f) { return timeUnitJson(f); }},
    {"poor_fit", none, "p < 0.01: the law does not describe the counts",
     [](const FileAnalysis& f) { return Json(f.quote->poorFit); }},
    {"error_scale", none, "√(χ²/ν) that T_error is scaled by where χ²/ν is above 1, or null",
     [](const FileAnalysis& f) { return number(f.quote->errorScale); }},
    {"warnings", none, "what the reader must know of the quote, in words",
     [](const FileAnalysis& f) { return Json(quoteWarningTexts(f)); }},
};

// The quote against --expect: each half-life expected with its S and z,
// the second's members numbered.
Json expectedFigure(const FileAnalysis& f, std::size_t k, int figure)
{
    const ExpectedHalfLives& asked = *f.options.expected;
    if (k >= asked.values.size())
        return absent;
    if (figure == 0)
        return number(asked.values[k]);
    if (figure == 1)
        return number(k < asked.errors.size() ? asked.errors[k] : 0.0);
    return k < f.expected.size() ? number(f.expected[k].z) : Json(nullptr);
}

const Field<FileAnalysis> expectedFields[] = {
    {"T", time, "the half-life expected (--expect)",
     [](const FileAnalysis& f) { return expectedFigure(f, 0, 0); }},
    {"T_error", time, "its error S (--expect-error, else 0)",
     [](const FileAnalysis& f) { return expectedFigure(f, 0, 1); }},
    {"z", none, "(T of the quote − T)/√(σ² + S²), or null where the quote has no σ",
     [](const FileAnalysis& f) { return expectedFigure(f, 0, 2); }},
    {"T2", time, "the second half-life expected (--expect T1,T2), against the quote's second",
     [](const FileAnalysis& f) { return expectedFigure(f, 1, 0); }},
    {"T2_error", time, "its error S",
     [](const FileAnalysis& f) { return expectedFigure(f, 1, 1); }},
    {"z2", none, "its z, or null where the quote has one half-life",
     [](const FileAnalysis& f) { return expectedFigure(f, 1, 2); }},
};

Json warningsJson(const FileAnalysis& f, bool names)
{
    Json list = Json::array();
    for (const ShownWarning& warning : fileWarnings(f))
        list.push_back(names ? Json(warning.words.name) : Json(warning.text));
    return list;
}

// The file's members after its name; `withRows` is read from a flag of the
// call, so the table holds both and the bulky two look at it.
struct FileOf {
    const FileAnalysis& file;
    bool withRows;
};

const Field<FileOf> fileFields[] = {
    {"n", none, "the number of samples",
     [](const FileOf& f) { return Json(f.file.statistics->sampleCount); }},
    {"quote", none,
     "the result to quote: model, half_lives, interval_method, unit, poor_fit, "
     "warnings; null where the fit asked for gives none",
     [](const FileOf& f) {
         return f.file.quote ? objectOf<FileAnalysis>(quoteFields, f.file) : Json(nullptr);
     }},
    {"expected", none,
     "with --expect: T, T_error and z (and T2, T2_error and z2 for a second component)",
     [](const FileOf& f) {
         return f.file.options.expected ? objectOf<FileAnalysis>(expectedFields, f.file) : absent;
     }},
    {"warnings", none,
     "every warning of the file in words: the samples' (items after the n-th pair, times "
     "going back, T < 0, large dead-time corrections), then the quote's",
     [](const FileOf& f) { return warningsJson(f.file, false); }},
    {"warning_kinds", none,
     "their kinds: items_left_over, times_not_increasing, intensities_grow, "
     "large_dead_time_corrections, poor_fit, background_dropped, components_merged, "
     "interval_unbounded, no_error_with_two_samples",
     [](const FileOf& f) { return warningsJson(f.file, true); }},
    {"time_unit", none, "--time-unit, or null",
     [](const FileOf& f) {
         return f.file.options.timeUnit.empty() ? Json(nullptr)
                                                : Json(shownText(f.file.options.timeUnit));
     }},
    {"table_I0", intensity, "the table's I0 (single precision, the window's fit)",
     [](const FileOf& f) { return Json(static_cast<double>(f.file.table.initialIntensity)); }},
    {"table_T", time, "the table's T (single precision, 0.693 for ln 2)",
     [](const FileOf& f) { return Json(static_cast<double>(f.file.table.halfLife)); }},
    {"table_T_off_sigma", none, "(table_T − T)/σ(T) of the line",
     [](const FileOf& f) {
         const auto& line = f.file.statistics->line;
         return line && !f.file.tableError ? number(tableDeviation(f.file.table.halfLife, *line))
                                           : Json(nullptr);
     }},
    {"table_error", none,
     "the table's number and message where it alone failed (a count of 0: ln 0), or null",
     [](const FileOf& f) {
         const auto& e = f.file.tableError;
         return e ? Json{{"number", e->number()}, {"message", e->text()}} : Json(nullptr);
     }},
    {"lines", none, "the lines the window would list",
     [](const FileOf& f) { return f.withRows ? linesJson(f.file.list) : absent; }},
    {"rows", none, "the table's rows: k, time, measured, fitted and text",
     [](const FileOf& f) { return f.withRows ? rowsJson(f.file.list) : absent; }},
    {"least_squares_on_ln_y", none,
     "the line on ln y: an estimate with R2 and T_95; null where a count is 0",
     [](const FileOf& f) { return lineJson(*f.file.statistics); }},
    {"poisson_maximum_likelihood", none,
     "the Poisson fit for counts, or null: an estimate with chi2, dof, chi2_per_dof, p_value, "
     "poor_fit, scaled and iterations",
     [](const FileOf& f) { return poissonJson(*f.file.statistics); }},
    {"counting_models", none, "the counting models, only with a model asked for",
     [](const FileOf& f) {
         return f.file.counting ? objectOf<FileAnalysis>(countingFields, f.file) : absent;
     }},
};

// CSV's columns in their order, each the figure of the document it shows.
constexpr CsvColumn csvTable[] = {
    {"file", "/file", false},
    {"n", "/n", false},
    {"time_unit", "/time_unit", false},
    {"I0", "/least_squares_on_ln_y/I0", false},
    {"sigma_I0", "/least_squares_on_ln_y/I0_error", false},
    {"T", "/least_squares_on_ln_y/T", false},
    {"sigma_T", "/least_squares_on_ln_y/T_error", false},
    {"lambda", "/least_squares_on_ln_y/decay_rate", false},
    {"sigma_lambda", "/least_squares_on_ln_y/decay_rate_error", false},
    {"R2", "/least_squares_on_ln_y/R2", false},
    {"T95_kind", "/least_squares_on_ln_y/T_95/kind", false},
    {"T95_low", "/least_squares_on_ln_y/T_95/low", false},
    {"T95_high", "/least_squares_on_ln_y/T_95/high", false},
    {"table_I0", "/table_I0", false},
    {"table_T", "/table_T", false},
    {"table_T_off_sigma", "/table_T_off_sigma", false},
    {"poisson_I0", "/poisson_maximum_likelihood/I0", false},
    {"poisson_sigma_I0", "/poisson_maximum_likelihood/I0_error", false},
    {"poisson_T", "/poisson_maximum_likelihood/T", false},
    {"poisson_sigma_T", "/poisson_maximum_likelihood/T_error", false},
    {"poisson_lambda", "/poisson_maximum_likelihood/decay_rate", false},
    {"poisson_sigma_lambda", "/poisson_maximum_likelihood/decay_rate_error", false},
    {"chi2", "/poisson_maximum_likelihood/chi2", false},
    {"dof", "/poisson_maximum_likelihood/dof", false},
    {"chi2_per_dof", "/poisson_maximum_likelihood/chi2_per_dof", false},
    {"p", "/poisson_maximum_likelihood/p_value", false},
    {"poor_fit", "/poisson_maximum_likelihood/poor_fit", false},
    {"scaled_sigma_I0", "/poisson_maximum_likelihood/scaled/I0_error", false},
    {"scaled_sigma_T", "/poisson_maximum_likelihood/scaled/T_error", false},
    {"scaled_sigma_lambda", "/poisson_maximum_likelihood/scaled/decay_rate_error", false},
    {"model_components", "/counting_models/model/components", true},
    {"model_background", "/counting_models/model/background_kind", true},
    {"dead_time", "/counting_models/requested/dead_time", true},
    {"interval", "/counting_models/requested/interval", true},
    {"background_fallback", "/counting_models/background_fallback", true},
    {"two_components_fallback", "/counting_models/two_components_fallback", true},
    {"A1", "/counting_models/model/estimates/0/I0", true},
    {"sigma_A1", "/counting_models/model/estimates/0/I0_error", true},
    {"T1", "/counting_models/model/estimates/0/T", true},
    {"sigma_T1", "/counting_models/model/estimates/0/T_error", true},
    {"A2", "/counting_models/model/estimates/1/I0", true},
    {"sigma_A2", "/counting_models/model/estimates/1/I0_error", true},
    {"T2", "/counting_models/model/estimates/1/T", true},
    {"sigma_T2", "/counting_models/model/estimates/1/T_error", true},
    {"corr_T1_T2", "/counting_models/model/correlation/1/3", true},
    {"B", "/counting_models/model/background", true},
    {"sigma_B", "/counting_models/model/background_error", true},
    {"background_error_source", "/counting_models/requested/background_error_source", true},
    {"sigma_T1_fit", "/counting_models/model/estimates/0/T_error_parts/fit", true},
    {"sigma_T1_background", "/counting_models/model/estimates/0/T_error_parts/background", true},
    {"sigma_T1_total", "/counting_models/model/estimates/0/T_error_parts/combined", true},
    {"sigma_T2_fit", "/counting_models/model/estimates/1/T_error_parts/fit", true},
    {"sigma_T2_background", "/counting_models/model/estimates/1/T_error_parts/background", true},
    {"sigma_T2_total", "/counting_models/model/estimates/1/T_error_parts/combined", true},
    {"model_chi2", "/counting_models/model/chi2", true},
    {"model_dof", "/counting_models/model/dof", true},
    {"model_chi2_per_dof", "/counting_models/model/chi2_per_dof", true},
    {"model_p", "/counting_models/model/p_value", true},
    {"model_poor_fit", "/counting_models/model/poor_fit", true},
    {"scaled_sigma_T1", "/counting_models/model/scaled/estimates/0/T_error", true},
    {"scaled_sigma_T2", "/counting_models/model/scaled/estimates/1/T_error", true},
    {"model_minus_2lnL", "/counting_models/model/minus_two_log_likelihood", true},
    {"plain_minus_2lnL", "/counting_models/plain/minus_two_log_likelihood", true},
    {"plain_chi2", "/counting_models/plain/chi2", true},
    {"plain_dof", "/counting_models/plain/dof", true},
    {"plain_p", "/counting_models/plain/p_value", true},
    {"lr_delta", "/counting_models/likelihood_ratio/delta_minus_two_log_likelihood", true},
    {"lr_dof", "/counting_models/likelihood_ratio/dof", true},
    {"lr_p", "/counting_models/likelihood_ratio/p_value", true},
    {"line_I0", "/counting_models/corrected_line/estimate/I0", true},
    {"line_sigma_I0", "/counting_models/corrected_line/estimate/I0_error", true},
    {"line_T", "/counting_models/corrected_line/estimate/T", true},
    {"line_sigma_T", "/counting_models/corrected_line/estimate/T_error", true},
    {"line_sigma_T_fit", "/counting_models/corrected_line/T_error_parts/fit", true},
    {"line_sigma_T_background", "/counting_models/corrected_line/T_error_parts/background", true},
    {"line_sigma_T_total", "/counting_models/corrected_line/T_error_parts/combined", true},
    {"left_out_count", "/counting_models/corrected_line/left_out_count", true},
    {"left_out", "/counting_models/corrected_line/left_out", true},
    {"dead_time_warnings", "/counting_models/dead_time_warnings", true},
    {"quote_model", "/quote/model", false},
    {"quote_T", "/quote/half_lives/0/T", false},
    {"quote_T_error", "/quote/half_lives/0/T_error", false},
    {"quote_T95_low", "/quote/half_lives/0/T95_low", false},
    {"quote_T95_high", "/quote/half_lives/0/T95_high", false},
    {"quote_T2", "/quote/half_lives/1/T", false},
    {"quote_T2_error", "/quote/half_lives/1/T_error", false},
    {"quote_T2_95_low", "/quote/half_lives/1/T95_low", false},
    {"quote_T2_95_high", "/quote/half_lives/1/T95_high", false},
    {"quote_poor_fit", "/quote/poor_fit", false},
    {"quote_warnings", "/quote/warnings", false},
    {"expected_T", "/expected/T", false, 1},
    {"expected_T_error", "/expected/T_error", false, 1},
    {"z", "/expected/z", false, 1},
    {"expected_T2", "/expected/T2", false, 2},
    {"expected_T2_error", "/expected/T2_error", false, 2},
    {"z2", "/expected/z2", false, 2},
    {"warnings", "/warnings", false},
    {"warning_kinds", "/warning_kinds", false},
    {"table_error_number", "/table_error/number", false},
    {"table_error", "/table_error/message", false},
    {"error_number", "/error/number", false},
    {"error", "/error/message", false},
};

}  // namespace

ResultJson resultDocument(const FileAnalysis& file, bool withRows)
{
    Json document = {{"file", shownText(file.name)}};
    if (file.error) {
        document["error"] = {{"number", file.error->number()}, {"message", file.error->text()}};
        return document;
    }
    document.update(objectOf<FileOf>(fileFields, {file, withRows}));
    return document;
}

std::vector<FieldDescription> resultFields()
{
    std::vector<FieldDescription> fields{{"file", none, "the FILE argument"},
                                         {"error", none, "a failed file's number and message"},
                                         {"number", none, "the error's number"},
                                         {"message", none, "the error's message"}};
    describe<FileOf>(fileFields, fields);
    describe<DecayEstimate>(estimateFields, fields);
    describe<DecayStatistics>(lineFields, fields);
    describe<HalfLifeInterval>(intervalFields, fields);
    describe<PoissonOf>(poissonFields, fields);
    describe<FileAnalysis>(countingFields, fields);
    describe<CountingAnalysis>(requestedFields, fields);
    describe<ModelOf>(modelFields, fields);
    describe<HalfLifeErrorParts>(errorPartsFields, fields);
    describe<CorrectedLineFit>(correctedLineFields, fields);
    describe<LikelihoodRatioTest>(likelihoodRatioFields, fields);
    describe<RowOf>(rowFields, fields);
    describe<FileAnalysis>(quoteFields, fields);
    describe<QuotedHalfLife>(quotedHalfLifeFields, fields);
    describe<FileAnalysis>(expectedFields, fields);
    return fields;
}

std::vector<CsvColumn> csvColumns(bool models, std::size_t expected)
{
    std::vector<CsvColumn> chosen;
    for (const CsvColumn& column : csvTable)
        if ((models || !column.model) && column.expected <= expected)
            chosen.push_back(column);
    return chosen;
}

}  // namespace decayfit
