// The one schema of a file's result: every figure the command line gives,
// with its name, unit and meaning, in one document per file. JSON is that
// document; CSV's columns each name a figure of it.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

#include "fit/analysis/file_analysis.h"

namespace decayfit {

using ResultJson = nlohmann::ordered_json;

enum class FieldUnit {
    none,
    time,         // the unit of the samples' times (--time-unit)
    inverseTime,  // its inverse: a decay rate
    intensity,    // the unit of the intensities (counts for counting data)
    seconds,      // the dead time and the counting interval
};

// One member of the document, as the manual pages list it.
struct FieldDescription {
    std::string_view name;
    FieldUnit unit;
    std::string_view meaning;
};

// The document of one file: figures that are not defined are null; the
// models' part is there only when a model was asked for; a failed file has
// its name and its error alone. `withRows`: the list's lines and the table's
// rows too (JSON has them; CSV does not need them).
ResultJson resultDocument(const FileAnalysis& file, bool withRows);

// Every member of the document, each object's members once, in order.
std::vector<FieldDescription> resultFields();

// A CSV column: its header and the figure of the document it shows (a JSON
// pointer); the models' columns only when a model is asked for, those of the
// expected half-lives only when as many are expected.
struct CsvColumn {
    std::string_view name;
    std::string_view figure;
    bool model;
    std::size_t expected = 0;  // the expected half-lives (--expect) it needs
};

std::vector<CsvColumn> csvColumns(bool models, std::size_t expected = 0);

}  // namespace decayfit
