#include "fit/report.h"

namespace decayfit {

namespace {

constexpr std::string_view headingStart = "Вычисление коэффициентов для ";

// The list's longest line but for the rows, and a row of the usual width:
// what the text of a run takes, besides its rows.
constexpr std::size_t usualRowLength = 52;
constexpr std::size_t headLength = 256;

}  // namespace

std::string headingFor(Isotope isotope)
{
    // Latin letters in both: "Ba", and "P" for phosphorus.
    return concatenate(headingStart, isotope == Isotope::barium139 ? "139 Ba" : "32 P");
}

std::string headingFor(std::string_view sampleFileName)
{
    std::string heading(headingStart);
    heading += "«";
    heading += sampleFileName;
    heading += "»";
    return heading;
}

std::string initialIntensityLine(float initialIntensity)
{
    return concatenate("I0 =", numberToText(initialIntensity));
}

std::string halfLifeLine(float halfLife)
{
    return concatenate("T  =", numberToText(halfLife));
}

char* writeRow(char* at, const ReportRow& row)
{
    at = writeField(at, static_cast<float>(row.number), counterField);
    at = writeField(at, row.time, timeField);
    at = writeField(at, row.measured, intensityField);
    return writeField(at, row.fitted, intensityField);
}

void ListText::reserve(std::size_t rows)
{
    text_.reserve(text_.size() + headLength + rows * (usualRowLength + 1));
    rows_.reserve(rows_.size() + rows);
}

void ListText::append(std::string_view line)
{
    text_ += line;
    text_ += '\n';
}

void ListText::appendRow(const ReportRow& row, std::string_view text)
{
    rows_.push_back({row, text_.size(), text.size()});
    append(text);
}

}  // namespace decayfit
