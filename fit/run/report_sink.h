// What a calculation run needs of the on-screen list: appending a line, and
// appending a table row, which comes with the fields it shows.
#pragma once

#include <string_view>

namespace decayfit {

// One row of the report's table: the sample's number (from 1), its time and
// measured intensity, and the fitted law's intensity at that time.
struct ReportRow {
    int number;
    float time;
    float measured;
    float fitted;
};

class ReportSink {
public:
    virtual ~ReportSink() = default;
    // Appends a new last line; a failure is a run-time error.
    virtual void append(std::string_view text) = 0;
    // Appends a table row as a new last line; `text` is the row as the list
    // and the report file show it. A list that needs no fields takes the text.
    virtual void appendRow(const ReportRow& row, std::string_view text)
    {
        (void)row;
        append(text);
    }
};

}  // namespace decayfit
