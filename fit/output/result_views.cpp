#include "fit/output/result_views.h"

#include <charconv>
#include <string_view>
#include <vector>

#include "fit/output/result_schema.h"
#include "fit/output/summary_view.h"

namespace decayfit {

namespace {

class TextView : public ResultView {
public:
    void file(const FileAnalysis& file, const TextSink& out) override
    {
        // A failed file is said on standard error.
        if (file.fitted())
            writeResultText(file, out);
    }

    // One file's summary would repeat what its text says.
    void tail(const BatchSummary& summary, const TextSink& out) override
    {
        if (summary.files().size() > 1)
            writeSummaryText(summary, out);
    }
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

// A figure of the document as a CSV field: a number as its shortest text
// that reads back to it, a flag as 1 or 0, a list of numbers blank-separated,
// nothing for null.
std::string csvValue(const ResultJson& value)
{
    if (value.is_number_float()) {
        char text[32];
        const double v = value.get<double>();
        return std::string(text, std::to_chars(text, text + sizeof text, v).ptr);
    }
    if (value.is_number())
        return value.dump();
    if (value.is_boolean())
        return value.get<bool>() ? "1" : "0";
    if (value.is_string())
        return csvField(value.get<std::string>());
    if (value.is_array()) {
        // Numbers blank-separated, sentences each ended by "; ".
        std::string list;
        for (const ResultJson& item : value)
            list += item.is_string() ? (list.empty() ? "" : "; ") + item.get<std::string>()
                                     : (list.empty() ? "" : " ") + csvValue(item);
        return csvField(list);
    }
    return {};
}

// A line for every file, so that a failed one is seen in the table too:
// its name, empty figures, the error's number and message.
class CsvView : public ResultView {
public:
    CsvView(bool models, std::size_t expected) : columns_(csvColumns(models, expected))
    {
        for (const CsvColumn& column : columns_)
            pointers_.emplace_back(std::string(column.figure));
    }

    void head(const TextSink& out) override
    {
        std::string header;
        for (const CsvColumn& column : columns_)
            header += (header.empty() ? "" : ",") + std::string(column.name);
        out(header + "\n");
    }

    void file(const FileAnalysis& file, const TextSink& out) override
    {
        const ResultJson document = resultDocument(file, false);
        std::string row;
        for (std::size_t k = 0; k < columns_.size(); ++k) {
            if (k > 0)
                row += ',';
            if (document.contains(pointers_[k]))
                row += csvValue(document.at(pointers_[k]));
        }
        out(row + "\n");
    }

private:
    std::vector<CsvColumn> columns_;
    std::vector<ResultJson::json_pointer> pointers_;
};

// One document, a file to a line, for a reader and for tools that take lines.
class JsonView : public ResultView {
public:
    void head(const TextSink& out) override { out("{\"program\": \"decayfit\", \"files\": [\n"); }

    void file(const FileAnalysis& file, const TextSink& out) override
    {
        if (files_++ > 0)
            out(",\n");
        out(resultDocument(file, true).dump(-1, ' ', false, ResultJson::error_handler_t::replace));
    }

    void tail(const BatchSummary& summary, const TextSink& out) override
    {
        out((files_ > 0 ? "\n],\n\"summary\": " : "],\n\"summary\": ")
            + summaryDocument(summary).dump(-1, ' ', false, ResultJson::error_handler_t::replace)
            + "}\n");
    }

private:
    std::size_t files_ = 0;
};

}  // namespace

std::unique_ptr<ResultView> makeResultView(OutputFormat format, bool models, std::size_t expected)
{
    switch (format) {
    case OutputFormat::csv:
        return std::make_unique<CsvView>(models, expected);
    case OutputFormat::json:
        return std::make_unique<JsonView>();
    case OutputFormat::text:
        break;
    }
    return std::make_unique<TextView>();
}

}  // namespace decayfit
