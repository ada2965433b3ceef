/*
 * Turns a finished batch summary into two outputs: a Russian text passed to a sink, and a JSON
 * object with a description of its fields. The text is built from the top down, counts first, then
 * failures, the comparison with the expected half-lives if there is one, and warnings, by helpers
 * that each return finished lines. The JSON comes from two tables, whose rows pair a name, unit
 * and description with a function that reads the value. The same tables feed both the document and
 * its field descriptions, so a row added there appears in both. Both outputs query the same
 * summary object and change nothing in it.
 */
#include "fit/output/summary_view.h"

#include <cmath>
#include <string>

#include "fit/output/expected_text.h"
#include "fit/output/file_warnings.h"
#include "fit/output/schema_fields.h"
#include "fit/text/figure_words.h"
#include "fit/text/measured_text.h"
#include "runtime/run_time_error.h"
#include "runtime/shown_text.h"

namespace decayfit {

namespace {

using Json = ResultJson;

const std::string in = "  ";
const std::string in2 = "    ";

std::string count(std::size_t n)
{
    return std::to_string(n);
}

// An empty unit adds nothing, not even the blank, so the figure can be followed directly by a
// comma or semicolon.
std::string withUnit(const std::string& text, const BatchSummary& summary)
{
    const std::string unit = shownText(summary.timeUnit());
    return unit.empty() ? text : text + " " + unit;
}

// `k` counts from 0 and the names from 1: with two half-lives k = 1 gives "T2", while a single one
// is plain "T".
std::string halfLifeName(std::size_t k, std::size_t count)
{
    return count > 1 ? "T" + std::to_string(k + 1) : "T";
}

// "«a.txt»: T = 786 ± 31 мин, z = +24.9", each component's.
std::string offText(const BatchFile& file, const BatchSummary& summary)
{
    std::string t = in2 + inQuotes(file.name) + ": ";
    const std::size_t n = file.expected.size();
    // The names are numbered by how many values are expected, but the loop stops at the shorter of
    // the two lists, so neither is read past its end. With two expected a line reads "T1 = …, z1 =
    // …; T2 = …, z2 = …".
    for (std::size_t k = 0; k < n && k < file.halfLives.size(); ++k) {
        const QuotedHalfLife& h = file.halfLives[k];
        const std::string z = n > 1 ? "z" + std::to_string(k + 1) : "z";
        t += std::string(k == 0 ? "" : "; ") + halfLifeName(k, n) + " = "
            + withUnit(formatMeasured(h.value, h.error), summary);
        // A component without z keeps its half-life and loses only the z part.
        if (file.expected[k].z)
            t += ", " + z + " = " + zText(*file.expected[k].z);
    }
    return t + "\n";
}

// Reads summary.expected() without a check, so it may be called only when expected values exist;
// writeSummaryText tests that before it calls expectedText.
std::string classMeanText(const ClassMean& mean, std::size_t k, const BatchSummary& summary)
{
    const std::size_t n = summary.expected()->values.size();
    std::string t = in + "среднее взвешенное" + (n > 1 ? " " + halfLifeName(k, n) : "")
        + " по файлам с |z| ≤ 3";
    // Everything below reads the mean, so a class with no file within the limit has to end its
    // line here.
    if (!mean.mean)
        return t + ": таких файлов нет\n";
    const WeightedMean& m = *mean.mean;
    t += " (" + count(m.count) + "): " + halfLifeName(k, n) + " = "
        + withUnit(formatMeasured(m.mean, m.error), summary);
    if (mean.z)
        t += ", от ожидаемого: z = " + zText(*mean.z);
    // This return also guards the division below: a mean of one file has 0 degrees of freedom, and
    // χ²/ν would divide by zero.
    if (!m.pValue)
        return t + "; χ² по одному файлу не определён\n";
    return t + "; χ² = " + formatValue(m.chi2, 4) + " (" + degreesOfFreedom(m.degreesOfFreedom)
        + "), χ²/ν = " + formatRounded(m.chi2 / static_cast<double>(m.degreesOfFreedom), 3) + ", "
        + pValueText(*m.pValue) + "\n";
}

std::string expectedText(const BatchSummary& summary)
{
    std::string t =
        "ожидаемый период: " + expectedValuesText(*summary.expected(), summary.timeUnit()) + "\n";
    const auto off = summary.offExpected();
    // The heading is written even for a count of 0, which tells the reader that the comparison was
    // made and found nothing; only then does the line end without announcing a list.
    t += in + "дальше 3 σ от ожидаемого (" + count(off.size()) + ")"
        + (off.empty() ? std::string("\n") : ", от худшего:\n");
    for (const BatchFile* file : off)
        t += offText(*file, summary);
    const std::vector<ClassMean> means = summary.classMeans();
    // The position of a mean in the list is taken as the number of its half-life, so classMeans()
    // has to keep the order of the expected values.
    for (std::size_t k = 0; k < means.size(); ++k)
        t += classMeanText(means[k], k, summary);
    // Unlike the list of far files, this line is left out altogether when it has no names to show.
    if (const auto without = summary.withoutZ(); !without.empty()) {
        t += in + "z не определён (" + count(without.size()) + "):";
        for (std::size_t k = 0; k < without.size(); ++k)
            t += std::string(k == 0 ? " " : ", ") + inQuotes(without[k]->name);
        t += "\n";
    }
    return t;
}

// Joins both kinds of warning into one list, the file's own before those on its quoted half-lives;
// "warning_kinds" in the JSON keeps the same order but gives names instead of labels.
std::string warnedText(const BatchFile& file)
{
    std::string labels;
    const auto add = [&labels](std::string_view label) {
        labels += (labels.empty() ? "" : "; ") + std::string(label);
    };
    for (const WarningKind kind : file.warnings)
        add(wordsOf(kind).label);
    for (const QuoteWarning warning : file.quoteWarnings)
        add(wordsOf(warning).label);
    return in + inQuotes(file.name) + ": " + labels + "\n";
}

}  // namespace

void writeSummaryText(const BatchSummary& summary, const TextSink& out)
{
    std::string t = "Итог: файлов " + count(summary.files().size()) + ", подогнано "
        + count(summary.fittedCount()) + ", не подогнано " + count(summary.failedCount()) + "\n";
    if (const auto failed = summary.failed(); !failed.empty()) {
        t += "не подогнаны (" + count(failed.size()) + "):\n";
        // Relies on each file from failed() holding a message, as "failed_files" does below.
        for (const BatchFile* file : failed)
            t += in + *file->failure + "\n";
    }
    if (summary.expected())
        t += expectedText(summary);
    if (const auto warned = summary.warned(); !warned.empty()) {
        t += "с предупреждениями (" + count(warned.size()) + "):\n";
        for (const BatchFile* file : warned)
            t += warnedText(*file);
    }
    // The sink gets the whole text in one call, so nothing has been written if building it throws.
    out(t);
}

namespace {

constexpr FieldUnit none = FieldUnit::none;
constexpr FieldUnit time = FieldUnit::time;

// `entry` is a plain function pointer, so a lambda passed here can't capture anything. The list
// starts as an array so that no files give [] and not null.
Json fileList(const std::vector<const BatchFile*>& files, Json (*entry)(const BatchFile&))
{
    Json list = Json::array();
    for (const BatchFile* file : files)
        list.push_back(entry(*file));
    return list;
}

// The first half-life's keys carry no number and the second's carry 2: T, T_error, z, then T2,
// T2_error, z2. The text differs here, writing T1 for the first of two.
Json offEntry(const BatchFile& file)
{
    Json entry = {{"file", file.name}};
    for (std::size_t k = 0; k < file.expected.size() && k < file.halfLives.size(); ++k) {
        const std::string n = k == 0 ? "" : std::to_string(k + 1);
        entry["T" + n] = jsonNumber(file.halfLives[k].value);
        entry["T" + n + "_error"] = jsonNumber(file.halfLives[k].error);
        entry["z" + n] = jsonNumber(file.expected[k].z);
    }
    return entry;
}

// A class without a mean still gives an object: its count is 0, and the figures taken from the
// mean are null.
const Field<ClassMean> classMeanFields[] = {
    {"count", none, "the files it is the mean of: those with |z| ≤ 3",
     [](const ClassMean& m) { return m.mean ? Json(m.mean->count) : Json(0); }},
    {"T", time, "the weighted mean of their T, weights 1/σ²",
     [](const ClassMean& m) { return m.mean ? jsonNumber(m.mean->mean) : Json(nullptr); }},
    {"T_error", time, "its error 1/√Σ(1/σ²)",
     [](const ClassMean& m) { return m.mean ? jsonNumber(m.mean->error) : Json(nullptr); }},
    {"z", none, "the mean against the expected T: (T − expected)/√(T_error² + S²)",
     [](const ClassMean& m) { return jsonNumber(m.z); }},
    {"chi2", none, "χ² of the files against the mean, Σ((T − mean)/σ)²",
     [](const ClassMean& m) { return m.mean ? jsonNumber(m.mean->chi2) : Json(nullptr); }},
    {"dof", none, "its degrees of freedom, count − 1",
     [](const ClassMean& m) { return m.mean ? Json(m.mean->degreesOfFreedom) : Json(nullptr); }},
    {"p_value", none, "the upper tail of χ², or null for one file",
     [](const ClassMean& m) { return m.mean ? jsonNumber(m.mean->pValue) : Json(nullptr); }},
};

// Entries built by hand, such as those of "off_expected" and "warned_files", have no table of
// their own. Their keys are described only in the words of the row, which must be changed along
// with them.
const Field<BatchSummary> summaryMembers[] = {
    {"given", none, "the FILE arguments",
     [](const BatchSummary& s) { return Json(s.files().size()); }},
    {"fitted", none, "the files fitted with a half-life to quote",
     [](const BatchSummary& s) { return Json(s.fittedCount()); }},
    {"failed", none, "the others", [](const BatchSummary& s) { return Json(s.failedCount()); }},
    {"failed_files", none, "each failed file, in order: file and message",
     [](const BatchSummary& s) {
         return fileList(s.failed(), [](const BatchFile& f) {
             return Json{{"file", f.name}, {"message", *f.failure}};
         });
     }},
    {"expected_half_lives", none,
     "with --expect: the values expected, ascending, each with T and T_error; else null",
     [](const BatchSummary& s) {
         // Null says that no values were expected, which an empty list would not make clear.
         if (!s.expected())
             return Json(nullptr);
         Json list = Json::array();
         // `values` and `errors` are parallel: index k in both belongs to the same half-life.
         for (std::size_t k = 0; k < s.expected()->values.size(); ++k)
             list.push_back({{"T", s.expected()->values[k]}, {"T_error", s.expected()->errors[k]}});
         return list;
     }},
    {"off_expected", none,
     "with --expect: the files with |z| > 3, the farthest first: file, T, T_error, z (and T2, "
     "T2_error, z2)",
     [](const BatchSummary& s) { return fileList(s.offExpected(), offEntry); }},
    {"class_means", none,
     "with --expect, one for each half-life expected: count, T, T_error, z, chi2, dof, p_value",
     [](const BatchSummary& s) {
         Json list = Json::array();
         // The objects carry no number of their half-life; their place in the list is what
         // identifies it.
         for (const ClassMean& mean : s.classMeans())
             list.push_back(objectOf<ClassMean>(classMeanFields, mean));
         return list;
     }},
    {"without_z", none, "with --expect: the fitted files that have no z, by name",
     [](const BatchSummary& s) {
         return fileList(s.withoutZ(), [](const BatchFile& f) { return Json(f.name); });
     }},
    {"warned_files", none, "the files with warnings: file and warning_kinds",
     [](const BatchSummary& s) {
         return fileList(s.warned(), [](const BatchFile& f) {
             Json kinds = Json::array();
             for (const WarningKind kind : f.warnings)
                 kinds.push_back(wordsOf(kind).name);
             for (const QuoteWarning warning : f.quoteWarnings)
                 kinds.push_back(wordsOf(warning).name);
             return Json{{"file", f.name}, {"warning_kinds", kinds}};
         });
     }},
};

}  // namespace

ResultJson summaryDocument(const BatchSummary& summary)
{
    return objectOf<BatchSummary>(summaryMembers, summary);
}

std::vector<FieldDescription> summaryFields()
{
    // The object itself is no row of a table, so its description is put in by hand, ahead of its
    // members.
    std::vector<FieldDescription> fields{{"summary", none, "the batch's summary"}};
    describe<BatchSummary>(summaryMembers, fields);
    // Described once, however many means the document's "class_means" holds.
    describe<ClassMean>(classMeanFields, fields);
    return fields;
}

}  // namespace decayfit
