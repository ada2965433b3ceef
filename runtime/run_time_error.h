// The program's one run-time error: a number and a Russian message that the
// window shows before it ends the program.
#pragma once

#include <stdexcept>
#include <string>

namespace decayfit {

enum class ErrorCode : int {
    InvalidArgument = 5,      // ln of a value of 0 or less
    Overflow = 6,             // 16-bit counter, single range, exp beyond double
    OutOfMemory = 7,          // the list could not take a line
    SubscriptOutOfRange = 9,  // array index or bounds
    DivisionByZero = 11,
    TypeMismatch = 13,      // an item of a sample file is not a number of its kind
    InvalidOperation = 16,  // 0/0, inf*0 and the like
    FileNotFound = 53,
    DiskFull = 61,
    InputPastEnd = 62,
    PathFileAccess = 75,  // a file exists but cannot be opened or written
};

class RunTimeError : public std::runtime_error {
public:
    RunTimeError(ErrorCode code, const std::string& message)
        : std::runtime_error(message), code_(code)
    {}

    ErrorCode code() const noexcept { return code_; }
    int number() const noexcept { return static_cast<int>(code_); }

    // "Ошибка 62: ..." as the error box shows it.
    std::string text() const;

private:
    ErrorCode code_;
};

}  // namespace decayfit
