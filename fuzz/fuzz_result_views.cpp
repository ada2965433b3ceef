// Fuzz target: the three views of the command line (text, CSV, JSON) of a
// file analysed from the fuzzer's bytes (fuzz_input.h; the selector byte
// picks the view), after a file that failed, read back:
// - JSON parses, and its documents are the results' documents;
// - every CSV record has the header's number of fields, one record a file;
// - the text's I0 and T of the window's list read back as the table's
//   figures, to the 7 digits shown.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "fit/output/result_schema.h"
#include "fit/output/result_views.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_property.h"

using namespace decayfit;

namespace {

using fuzzing::fail;
using fuzzing::require;

std::string viewed(OutputFormat format, bool models, const std::vector<FileAnalysis>& files)
{
    std::string text;
    const TextSink out = [&](std::string_view piece) { text.append(piece); };
    const auto view = makeResultView(format, models);
    BatchSummary summary(files.front().options);
    view->head(out);
    for (const FileAnalysis& file : files) {
        summary.add(file);
        view->file(file, out);
    }
    view->tail(summary, out);
    return text;
}

void checkJson(const std::string& text, const std::vector<FileAnalysis>& files)
{
    const auto parsed = nlohmann::ordered_json::parse(text, nullptr, false);
    require(!parsed.is_discarded(), "JSON that does not parse");
    require(parsed.contains("files") && parsed["files"].size() == files.size(),
            "JSON with another number of files");
    for (std::size_t k = 0; k < files.size(); ++k) {
        const std::string document =
            resultDocument(files[k], true)
                .dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        require(parsed["files"][k] == nlohmann::ordered_json::parse(document),
                "a JSON document that is not the file's");
    }
}

// The fields of one CSV record, quotes as RFC 4180 has them; `at` moves past it.
std::size_t fieldsOfRecord(std::string_view text, std::size_t& at)
{
    std::size_t fields = 1;
    bool quoted = false;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (quoted) {
            if (c == '"' && at + 1 < text.size() && text[at + 1] == '"')
                ++at;
            else if (c == '"')
                quoted = false;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            ++fields;
        } else if (c == '\n') {
            ++at;
            return fields;
        }
    }
    require(!quoted, "a CSV field whose quotes do not close");
    return fields;
}

void checkCsv(const std::string& text, std::size_t files)
{
    std::size_t at = 0;
    const std::size_t columns = fieldsOfRecord(text, at);
    std::size_t records = 0;
    while (at < text.size()) {
        require(fieldsOfRecord(text, at) == columns, "a CSV record of another number of fields");
        ++records;
    }
    require(records == files, "CSV with another number of records than files");
}

// The number after `label` in the text's line that starts with it.
double numberAfter(const std::string& text, std::string_view label)
{
    const std::size_t line = text.find("\n" + std::string(label));
    require(line != std::string::npos, "a text without the table's I0 or T");
    std::size_t start = line + 1 + label.size();
    while (start < text.size() && text[start] == ' ')
        ++start;
    double value = 0.0;
    const auto [end, fault] =
        std::from_chars(text.data() + start, text.data() + text.size(), value);
    require(fault == std::errc(), "the table's I0 or T that does not read as a number");
    return value;
}

void checkText(const std::string& text, const FileAnalysis& file)
{
    // A table that failed (a count of 0) shows its error in its place.
    if (!file.fitted() || file.tableError)
        return;
    // Seven significant digits; the table shows its own overflow as text.
    for (const auto& [label, figure] :
         {std::pair("I0 =", file.table.initialIntensity), std::pair("T  =", file.table.halfLife)}) {
        if (!std::isfinite(figure))
            continue;
        const double shown = numberAfter(text, label);
        require(std::fabs(shown - static_cast<double>(figure))
                    <= 5e-7 * std::fabs(static_cast<double>(figure)) + 1e-45,
                "the text's I0 or T other than the table's");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fuzzing::AnalysisInput input = fuzzing::analysisInputOf(data, size);
    if (countingOptionsProblem(input.options.counting))
        return 0;
    const bool models = asksForModel(input.options.counting);
    std::vector<FileAnalysis> files;
    files.push_back(analyseSampleText("failed \x1b.txt", "not a sample file", input.options));
    files.push_back(analyseSampleText("f,\"1\".txt", input.sampleFile, input.options));
    switch (input.selector % 3) {
    case 0:
        checkText(viewed(OutputFormat::text, models, files), files.back());
        break;
    case 1:
        checkCsv(viewed(OutputFormat::csv, models, files), files.size());
        break;
    default:
        checkJson(viewed(OutputFormat::json, models, files), files);
        break;
    }
    return 0;
}
