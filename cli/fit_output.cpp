#include "cli/fit_output.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <utility>
#include <vector>

#include "fit/measured_text.h"
#include "runtime/shown_text.h"

namespace decayfit {

namespace {

// A double as its shortest text that reads back to it, for CSV and JSON.
std::string exact(double v)
{
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, v).ptr);
}

std::string degrees(std::size_t n)
{
    const std::size_t dof = n - 2;
    const std::size_t last = dof % 10;
    const std::size_t lastTwo = dof % 100;
    const char* word = last == 1 && lastTwo != 11                  ? "степень"
        : last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14) ? "степени"
                                                                   : "степеней";
    return std::to_string(dof) + " " + word + " свободы";
}

class TextOutput : public FitOutput {
public:
    TextOutput(std::FILE* out, std::string timeUnit) : out_(out), unit_(std::move(timeUnit)) {}

    void add(const FittedFile& file) override
    {
        if (file.error)
            return;  // said on standard error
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
        std::string t = "    λ = -b = " + formatMeasured(e.decayRate, e.decayRateError) + "\n";
        t += "    I0 = "
            + (e.initialIntensity ? formatMeasured(*e.initialIntensity, e.initialIntensityError)
                                  : std::string("не определено (вне диапазона чисел)"))
            + "\n";
        t += "    T  = "
            + (e.halfLife ? formatMeasured(*e.halfLife, e.halfLifeError)
                       + (unit_.empty() ? std::string() : " " + unit_)
                          : std::string("не определено (наклон равен 0)"))
            + "\n";
        return t;
    }

    std::string statistics(const FittedFile& file) const
    {
        const DecayStatistics& s = *file.statistics;
        const LogLineFit& line = s.line;
        const bool noDegrees = s.sampleCount < 3;
        std::string t;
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
            if (const HalfLifeInterval& i = line.halfLife95;
                i.kind != HalfLifeInterval::Kind::undefined) {
                t += "    95 % доверительный интервал T (Стьюдент, " + degrees(s.sampleCount)
                    + "): ";
                const auto end = [&](double v) { return formatAtPlaceOf(v, line.halfLifeError); };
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
            t += p.pValue && !p.poorFit ? "; для отчёта берите эту оценку):\n" : "):\n";
            t += estimateText(p);
            if (!p.pearsonChi2PerDegree || !p.pValue) {
                t += "    χ² Пирсона не проверяет закон: при n = 2 нет степеней свободы\n";
                break;
            }
            const std::string chi2 = "χ²/ν = " + formatValue(*p.pearsonChi2PerDegree, 3) + ", p = "
                + (*p.pValue > 0.0 ? formatValue(*p.pValue, 2) : std::string("меньше 10⁻³⁰⁷"));
            t += "    χ² Пирсона = " + formatValue(p.pearsonChi2, 5) + " (" + degrees(s.sampleCount)
                + "), " + chi2 + "\n";
            if (p.poorFit && p.scaled) {
                t += "    закон распада плохо описывает отсчёты: " + chi2
                    + " — проверьте фон, мёртвое время счётчика или вторую компоненту\n";
                t += "    с погрешностями, умноженными на √(χ²/ν):\n";
                t += estimateText(*p.scaled);
            }
            break;
        }
        }
        return t + "\n";
    }

    std::FILE* out_;
    std::string unit_;
};

std::string csvField(const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (const char c : text)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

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

class CsvOutput : public FitOutput {
public:
    CsvOutput(std::FILE* out, std::string timeUnit) : out_(out), unit_(std::move(timeUnit))
    {
        const std::string header = std::string(header_) + "\n";
        std::fwrite(header.data(), 1, header.size(), out_);
    }

    void add(const FittedFile& file) override
    {
        // A row for every file, so that a failed one is seen in the table
        // too: its name, empty figures, the error's number and message.
        if (file.error) {
            std::string row = csvField(shownText(file.name));
            const std::string_view header(header_);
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
        const PoissonFit* p = s.poisson ? &*s.poisson : nullptr;
        const DecayEstimate* scaled = p && p->scaled ? &*p->scaled : nullptr;
        const std::optional<double> none;
        std::string row = csvField(shownText(file.name)) + "," + std::to_string(s.sampleCount) + ","
            + csvField(unit_);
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
        add(p ? std::optional(static_cast<double>(p->degreesOfFreedom)) : none);
        add(p ? p->pearsonChi2PerDegree : none);
        add(p ? p->pValue : none);
        row += p && p->pValue ? (p->poorFit ? ",1" : ",0") : ",";
        add(scaled ? scaled->initialIntensityError : none);
        add(scaled ? scaled->halfLifeError : none);
        add(scaled ? scaled->decayRateError : none);
        row += ",,\n";  // no error
        std::fwrite(row.data(), 1, row.size(), out_);
    }

private:
    static constexpr const char* header_ =
        "file,n,time_unit,I0,sigma_I0,T,sigma_T,lambda,sigma_lambda,R2,T95_kind,T95_low,T95_high,"
        "table_I0,"
        "table_T,table_T_off_sigma,poisson_I0,poisson_sigma_I0,poisson_T,poisson_sigma_T,"
        "poisson_lambda,poisson_sigma_lambda,chi2,dof,chi2_per_dof,p,poor_fit,scaled_sigma_I0,"
        "scaled_sigma_T,scaled_sigma_lambda,error_number,error";
    std::FILE* out_;
    std::string unit_;
};

// JSON is written as text: QJsonDocument gives a large integer as its
// shortest digits padded with zeros (41036509842767870), not the shortest
// text that reads back as the same double.
std::string jsonString(std::string_view utf8)
{
    std::string text = "\"";
    for (const char c : utf8) {
        if (c == '"' || c == '\\') {
            text += '\\';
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

std::string jsonNumber(const std::optional<double>& v)
{
    return v && std::isfinite(*v) ? exact(*v) : std::string("null");
}

// An object of members whose values are JSON texts already, in this order.
using JsonMembers = std::vector<std::pair<std::string_view, std::string>>;

std::string jsonObject(const JsonMembers& members)
{
    std::string text = "{";
    for (const auto& [key, value] : members) {
        if (text.size() > 1)
            text += ", ";
        text += jsonString(key) + ": " + value;
    }
    return text + "}";
}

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

class JsonOutput : public FitOutput {
public:
    JsonOutput(std::FILE* out, std::string timeUnit) : out_(out), unit_(std::move(timeUnit)) {}

    void add(const FittedFile& file) override
    {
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
        entry.emplace_back("table_T", exact(static_cast<double>(file.results.halfLife)));
        entry.emplace_back("table_T_off_sigma",
                           jsonNumber(tableDeviation(file.results.halfLife, s.line)));
        std::vector<std::string> lines;
        const std::string_view list = file.list.text();
        for (std::size_t start = 0; start < list.size();) {
            const std::size_t end = list.find('\n', start);
            lines.push_back(jsonString(list.substr(start, end - start)));
            start = end + 1;
        }
        std::vector<std::string> rows;
        for (const ListText::Row& row : file.list.rows())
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
        files_.push_back(jsonObject(entry));
    }

    void finish() override
    {
        // A file to a line, for a reader and for tools that take lines.
        std::string text = "{\"program\": \"decayfit\", \"files\": [\n";
        for (std::size_t i = 0; i < files_.size(); ++i)
            text += files_[i] + (i + 1 < files_.size() ? ",\n" : "\n");
        text += "]}\n";
        std::fwrite(text.data(), 1, text.size(), out_);
    }

private:
    std::FILE* out_;
    std::string unit_;
    std::vector<std::string> files_;
};

}  // namespace

std::unique_ptr<FitOutput> makeFitOutput(OutputFormat format, std::FILE* out,
                                         const std::string& timeUnit)
{
    const std::string unit = shownText(timeUnit);
    switch (format) {
    case OutputFormat::Csv:
        return std::make_unique<CsvOutput>(out, unit);
    case OutputFormat::Json:
        return std::make_unique<JsonOutput>(out, unit);
    case OutputFormat::Text:
        break;
    }
    return std::make_unique<TextOutput>(out, unit);
}

}  // namespace decayfit
