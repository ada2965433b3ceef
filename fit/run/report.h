// The calculation's report in one place: the commands' headings, the lines
// the list shows, the table's header, its fields and rows. The report file gets
// the table alone; OutputChannel writes its lines in Windows-1251 with CR LF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fit/run/report_sink.h"

namespace decayfit {

inline constexpr std::string_view titleLine = "y=I0*EXP(-0.693*x/t) ";
inline constexpr std::string_view listTableHeader =
    "      N            X             Yэ               Yр";
inline constexpr std::string_view fileTableHeader =
    "      N             X          Yэ            Yр";

// The isotopes of the window's two commands.
enum class Isotope { barium139, phosphorus32 };

// The line above a run's report in the list: for a window's command the
// isotope, for the command line the sample file's name, quoted and escaped
// as messages show it.
std::string headingFor(Isotope isotope);
std::string headingFor(std::string_view sampleFileName);

// The list's lines of the fit: "I0 =" and "T  =", then the value.
std::string initialIntensityLine(float initialIntensity);
std::string halfLifeLine(float halfLife);

// A field of the report's table: lead blanks, the integer digits (at least
// `digits` of them, zeros in front; more when the value needs them, which
// widens the field), a point and `decimals` digits when there are any,
// trailing blanks. The value is rounded to `decimals` places, halfway cases
// away from zero; "-" stands directly before the first digit, and a value
// that rounds to zero shows no sign.
struct FieldFormat {
    std::uint8_t leadBlanks;
    std::uint8_t digits;
    std::uint8_t decimals;  // 0 to 4
    std::uint8_t trailBlanks;
};

// Room that writeField() needs at most: the 39 integer digits of the
// largest single, the sign, the point, the decimals and the blanks.
inline constexpr std::size_t maxFieldLength = 3 * 256 + 48;

// Writes the field of a single at `at` and returns its end.
char* writeField(char* at, float value, FieldFormat format);

// The four fields of a row: "       01 ", "     00000.0   ", "     01000   "
// and the fitted intensity as the measured one.
inline constexpr FieldFormat counterField{7, 2, 0, 1};
inline constexpr FieldFormat timeField{5, 5, 1, 3};
inline constexpr FieldFormat intensityField{5, 5, 0, 3};

// Room that writeRow() needs at most.
inline constexpr std::size_t maxRowLength = 4 * maxFieldLength;

// Writes the text of `row` at `at`, which has room for maxRowLength
// characters, and returns its end.
char* writeRow(char* at, const ReportRow& row);

// A run's list as one text, each line ending in "\n", with the fields of its
// table rows and where each row's text lies in it: what the command line
// prints and its JSON takes, one buffer for all rows.
class CollectedReport : public ReportSink {
public:
    struct Row {
        ReportRow fields;
        std::size_t start;   // of its text in text()
        std::size_t length;  // without the "\n"
    };

    // Room for a run of `rows` rows, so that the text grows once.
    void reserve(std::size_t rows);
    void append(std::string_view line) override;
    void appendRow(const ReportRow& row, std::string_view text) override;

    const std::string& text() const noexcept { return text_; }
    const std::vector<Row>& rows() const noexcept { return rows_; }
    std::string_view textOf(const Row& row) const noexcept
    {
        return std::string_view(text_).substr(row.start, row.length);
    }

private:
    std::string text_;
    std::vector<Row> rows_;
};

}  // namespace decayfit
