#include "cli/fit_output.h"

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
    explicit TextOutput(std::FILE* out) : out_(out) {}

    void add(const FittedFile& file) override
    {
        if (file.error)
            return;  // said on standard error
        const std::string heading = headingFor(file.name) + "\n";
        std::fwrite(heading.data(), 1, heading.size(), out_);
        const std::string& list = file.list.text();
        std::fwrite(list.data(), 1, list.size(), out_);
        const std::string text = statistics(file);
        std::fwrite(text.data(), 1, text.size(), out_);
    }

private:
    static std::string statistics(const FittedFile& file)
    {
        const DecayStatistics& s = *file.statistics;
        const LogLineFit& line = s.line;
        const bool noDegrees = s.sampleCount < 3;
        std::string t = "Статистика в двойной точности по отсчётам, как они прочитаны:\n";
        t += "  прямая МНК по ln y (её в одинарной точности считает подгонка выше):\n";
        t += "    наклон b = " + formatMeasured(line.slope, line.slopeError)
            + ", ln I0 = a = " + formatMeasured(line.intercept, line.interceptError) + "\n";
        t += "    I0 = "
            + (line.initialIntensity
                   ? formatMeasured(*line.initialIntensity, line.initialIntensityError)
                   : std::string("не определено (вне диапазона чисел)"))
            + "\n";
        t += "    T  = "
            + (line.halfLife ? formatMeasured(*line.halfLife, line.halfLifeError)
                             : std::string("не определено (наклон равен 0)"))
            + "\n";
        if (noDegrees) {
            t +=
                "    погрешности, доверительный интервал и R² по остаткам не определены: при n = 2 "
                "у остатков нет степеней свободы\n";
        } else {
            if (line.halfLife95) {
                const HalfLifeInterval& i = *line.halfLife95;
                t += "    95 % доверительный интервал T (Стьюдент, " + degrees(s.sampleCount)
                    + "): ";
                if (!i.throughInfinity)
                    t += "от " + formatValue(i.low) + " до " + formatValue(i.high) + "\n";
                else if (i.low > 0)
                    t += "T ≥ " + formatValue(i.low) + " (интервал наклона содержит 0)\n";
                else
                    t += "T ≤ " + formatValue(i.high) + " (интервал наклона содержит 0)\n";
            }
            t += "    R² = "
                + (line.rSquared ? formatValue(*line.rSquared)
                                 : std::string("не определено (все интенсивности равны)"))
                + "\n";
        }
        switch (s.poissonOutcome) {
        case PoissonOutcome::notCounts:
            t += "  пуассоновская подгонка не делается: не все интенсивности — целые числа "
                 "(счёты)\n";
            break;
        case PoissonOutcome::notConverged:
            t += "  пуассоновская подгонка не сошлась за " + std::to_string(s.poissonIterations)
                + " шагов\n";
            break;
        case PoissonOutcome::converged: {
            const PoissonFit& p = *s.poisson;
            t += "  пуассоновская подгонка максимального правдоподобия (интенсивности — счёты; "
                 "этой оценке стоит верить):\n";
            t += "    I0 = "
                + (p.initialIntensity ? formatMeasured(*p.initialIntensity, p.initialIntensityError)
                                      : std::string("не определено (вне диапазона чисел)"))
                + "\n";
            t += "    T  = "
                + (p.halfLife ? formatMeasured(*p.halfLife, p.halfLifeError)
                              : std::string("не определено (наклон равен 0)"))
                + "\n";
            t += "    χ² Пирсона на степень свободы = "
                + (p.pearsonChi2PerDegree
                       ? formatValue(*p.pearsonChi2PerDegree) + " (" + degrees(s.sampleCount) + ")"
                       : std::string("не определено: при n = 2 нет степеней свободы"))
                + "\n";
            break;
        }
        }
        return t + "\n";
    }

    std::FILE* out_;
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

class CsvOutput : public FitOutput {
public:
    explicit CsvOutput(std::FILE* out) : out_(out)
    {
        std::fputs("file,n,I0,T,sigma_I0,sigma_T,R2,T_95_low,T_95_high,poisson_I0,"
                   "poisson_sigma_I0,poisson_T,poisson_sigma_T,poisson_chi2_per_dof\n",
                   out_);
    }

    void add(const FittedFile& file) override
    {
        if (file.error)
            return;
        const DecayStatistics& s = *file.statistics;
        std::optional<double> low;
        std::optional<double> high;
        if (s.line.halfLife95 && !s.line.halfLife95->throughInfinity) {
            low = s.line.halfLife95->low;
            high = s.line.halfLife95->high;
        }
        const PoissonFit* p = s.poisson ? &*s.poisson : nullptr;
        const std::optional<double> none;
        std::string row = csvField(shownText(file.name)) + "," + std::to_string(s.sampleCount) + ","
            + exact(file.results.initialIntensity) + "," + exact(file.results.halfLife) + ","
            + csvNumber(s.line.initialIntensityError) + "," + csvNumber(s.line.halfLifeError) + ","
            + csvNumber(s.line.rSquared) + "," + csvNumber(low) + "," + csvNumber(high) + ","
            + csvNumber(p ? p->initialIntensity : none) + ","
            + csvNumber(p ? p->initialIntensityError : none) + ","
            + csvNumber(p ? p->halfLife : none) + "," + csvNumber(p ? p->halfLifeError : none) + ","
            + csvNumber(p ? p->pearsonChi2PerDegree : none) + "\n";
        std::fwrite(row.data(), 1, row.size(), out_);
    }

private:
    std::FILE* out_;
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
        {"slope", jsonNumber(e.slope)},         {"slope_error", jsonNumber(e.slopeError)},
        {"intercept", jsonNumber(e.intercept)}, {"intercept_error", jsonNumber(e.interceptError)},
        {"I0", jsonNumber(e.initialIntensity)}, {"I0_error", jsonNumber(e.initialIntensityError)},
        {"T", jsonNumber(e.halfLife)},          {"T_error", jsonNumber(e.halfLifeError)},
    };
    members.insert(members.end(), more.begin(), more.end());
    return jsonObject(members);
}

class JsonOutput : public FitOutput {
public:
    explicit JsonOutput(std::FILE* out) : out_(out) {}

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
        entry.emplace_back(
            "fit",
            jsonObject({{"I0", exact(static_cast<double>(file.results.initialIntensity))},
                        {"T", exact(static_cast<double>(file.results.halfLife))}}));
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
        std::string interval = "null";
        if (s.line.halfLife95) {
            const HalfLifeInterval& i = *s.line.halfLife95;
            interval = jsonObject({{"low", jsonNumber(i.low)},
                                   {"high", jsonNumber(i.high)},
                                   {"through_infinity", i.throughInfinity ? "true" : "false"}});
        }
        entry.emplace_back(
            "least_squares_on_ln_y",
            jsonEstimate(s.line, {{"R2", jsonNumber(s.line.rSquared)}, {"T_95", interval}}));
        entry.emplace_back(
            "poisson_maximum_likelihood",
            s.poisson ? jsonEstimate(*s.poisson,
                                     {{"chi2_per_dof", jsonNumber(s.poisson->pearsonChi2PerDegree)},
                                      {"iterations", std::to_string(s.poissonIterations)}})
                      : std::string("null"));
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
    std::vector<std::string> files_;
};

}  // namespace

std::unique_ptr<FitOutput> makeFitOutput(OutputFormat format, std::FILE* out)
{
    switch (format) {
    case OutputFormat::Csv:
        return std::make_unique<CsvOutput>(out);
    case OutputFormat::Json:
        return std::make_unique<JsonOutput>(out);
    case OutputFormat::Text:
        break;
    }
    return std::make_unique<TextOutput>(out);
}

}  // namespace decayfit
