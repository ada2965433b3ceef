// Samples as the text of a sample file, for a window's table of samples:
// a cell checked as the reader takes an item, the table written as a file
// that reads back the same, and a file's text cut into its items with their
// lines, as the reader cuts it.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace decayfit {

// One sample as the texts of its two items.
struct SampleTextPair {
    std::string time;
    std::string intensity;
};

// What keeps `text` from being one number of a sample file, in the words of
// the reader's own message ("не число"); nothing when the reader takes it
// as a single.
std::optional<std::string> sampleItemProblem(std::string_view text);

// The text of a sample file of these pairs, as --fit reads it: the count on
// the first line, then a pair a line ("time,intensity"), each line ended by LF.
std::string sampleFileText(std::span<const SampleTextPair> pairs);

struct SampleFileItem {
    std::string text;  // the item's bytes, up to the separator that ends it
    long long line;    // the line it starts on, from 1
};

// The first `limit` items of a sample file's text: what lies between blanks,
// line ends and single commas (two commas in a row leave an empty item), as
// the reader parts them, after a UTF-8 byte-order mark.
std::vector<SampleFileItem> sampleFileItems(std::string_view text, std::size_t limit);

}  // namespace decayfit
