// What the picture of a batch shows: each fitted file's quoted half-life
// with its 1 σ bar, a row a file labelled with its name, the expected value
// with its band drawn across, the files off it and those with warnings
// marked, and the files that failed listed below. Plain C++: the summary's
// view fills it without Qt, and the plot module draws it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace decayfit {

struct SummaryPlot {
    // One file's half-life in one panel.
    struct Mark {
        std::optional<double> value;  // T; none where the file has no such half-life
        std::optional<double> error;  // sigma(T): the bar's half length
        std::optional<double> z;
        std::string valueText;  // "786 ± 31", shown where the mark is beyond the axis
    };
    struct Row {
        std::string label;        // the file's name (UTF-8)
        std::vector<Mark> marks;  // one per panel
        bool off = false;         // some |z| > 3
        bool warned = false;      // the file has warnings
        std::string zText;  // "−0.4", "+0.3; −1.2", "—" for none; empty without --expect
    };
    // One half-life (T, or T1 and T2 side by side), on a linear axis from
    // `low` to `high`; a mark beyond it is drawn at its edge with its value.
    struct Panel {
        std::string title;               // "T", "T1", "T2"
        std::optional<double> expected;  // --expect
        double expectedError = 0.0;      // S: the band's half width
        double low = 0.0;
        double high = 1.0;
    };

    std::string title;     // the user's title, or one of the program's (UTF-8)
    std::string subtitle;  // the counts: fitted, failed, off, with warnings
    std::string timeUnit;  // the times' unit, or empty (UTF-8)
    std::vector<Panel> panels;
    std::vector<Row> rows;            // top to bottom
    std::vector<std::string> failed;  // each failed file's message (UTF-8)
};

}  // namespace decayfit
