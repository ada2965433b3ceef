// The program's one run-time error: a number, where it arose and why. Its
// Russian message comes from the catalogue of messages, one per number.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace decayfit {

enum class ErrorCode : int {
    InvalidArgument = 5,      // ln of a value of 0 or less
    Overflow = 6,             // 16-bit counter, single range, exp beyond double
    OutOfMemory = 7,          // the list could not take a line
    SubscriptOutOfRange = 9,  // array index or bounds
    DivisionByZero = 11,
    TypeMismatch = 13,      // an item of a sample file is not a number of its kind
    InvalidOperation = 16,  // 0/0, inf*0 and the like
    InaccurateFit = 17,     // single-precision sums would give a plainly wrong fit
    FileNotFound = 53,
    DiskFull = 61,  // a write failed: no space, quota, file size limit, I/O error
    InputPastEnd = 62,
    PermissionDenied = 70,  // no access, or the report file is held by another copy
    PathFileAccess = 75,    // a file exists but cannot be used: a folder, a FIFO, a device
    PathNotFound = 76,      // a folder on the way to the file is missing
};

// What the catalogue puts into words. Every field may stay empty; the
// setters return the details, so that they read as one phrase.
struct ErrorDetails {
    std::string file;      // the file concerned, as its name was given
    std::string folder;    // the folder it was looked for in, as a full path
    long long item = 0;    // ordinal number of the item of the file (1 for the first)
    std::string itemText;  // the item as a message shows it, quoted, or what it is
    std::string reason;    // the cause in words

    ErrorDetails& inFile(std::string name)
    {
        file = std::move(name);
        return *this;
    }
    ErrorDetails& inFolder(std::string path)
    {
        folder = std::move(path);
        return *this;
    }
    ErrorDetails& atItem(long long number, std::string text)
    {
        item = number;
        itemText = std::move(text);
        return *this;
    }
    ErrorDetails& because(std::string cause)
    {
        reason = std::move(cause);
        return *this;
    }
};

class RunTimeError : public std::runtime_error {
public:
    RunTimeError(ErrorCode code, ErrorDetails details);
    // An error whose one detail is its reason.
    RunTimeError(ErrorCode code, std::string reason)
        : RunTimeError(code, ErrorDetails().because(std::move(reason)))
    {}

    ErrorCode code() const noexcept { return code_; }
    int number() const noexcept { return static_cast<int>(code_); }
    // The parts of the message, for callers that word it in their own terms.
    const ErrorDetails& details() const noexcept { return details_; }

    // "Ошибка 62: ..." as the error box shows it.
    std::string text() const;

    // The same error naming `file` as where it arose, unless it names one.
    RunTimeError inFile(const std::string& file) const;

private:
    ErrorCode code_;
    ErrorDetails details_;
};

// A name as messages quote it: «name», its bytes shown as shownText gives
// them, so that no name can drive a terminal or hide in a message.
std::string inQuotes(std::string_view name);

}  // namespace decayfit
