// What a calculation run needs of the on-screen list: appending a line.
#pragma once

#include <string>

namespace decayfit {

class ListBox {
public:
    virtual ~ListBox() = default;
    // Appends a new last line; a failure is a run-time error.
    virtual void append(const std::string& text) = 0;
};

}  // namespace decayfit
