// A list box for tests: keeps every appended line, and each table row's
// fields with the line that holds its text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "fit/run/report_sink.h"

namespace decayfit::testing {

struct RecordingList : ReportSink {
    struct Row {
        std::size_t line;  // index in lines
        ReportRow fields;
    };

    void append(std::string_view text) override { lines.emplace_back(text); }
    void appendRow(const ReportRow& row, std::string_view text) override
    {
        rows.push_back({lines.size(), row});
        append(text);
    }

    std::vector<std::string> lines;
    std::vector<Row> rows;
};

}  // namespace decayfit::testing
