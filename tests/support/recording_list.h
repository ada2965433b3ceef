// A list box for tests: keeps every appended line.
#pragma once

#include <string>
#include <vector>

#include "fit/list_box.h"

namespace decayfit::testing {

struct RecordingList : ListBox {
    void append(const std::string& text) override { lines.push_back(text); }
    std::vector<std::string> lines;
};

}  // namespace decayfit::testing
