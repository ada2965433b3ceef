// Fuzz target: one calculation run over arbitrary bytes as the sample file.
//
// Whatever the bytes, the run ends in one of three ways:
// - it finishes: n + 5 list lines (title, I0, T, header, n rows, an empty
//   line) and n + 2 report lines (header, the same n rows, an empty line);
//   each row reaches the list as a row, with the fields of its sample;
// - it raises the run-time error while reading or fitting, with nothing
//   added to the list or the report;
// - the fit succeeds and f faults at row k: the list holds its first four
//   lines and rows 1 .. k-1, the report its header and the same rows.
// Which one applies is read off the state the run left; it is then checked
// against the samples and the fit worked out again here, step by step, with
// the same services, and the samples once more by the rules of the format
// alone. Any exception other than the run-time error is a fault.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fit/run/calculation.h"
#include "fit/run/report.h"
#include "fuzz/fuzz_property.h"
#include "runtime/cp1251.h"
#include "runtime/number_item.h"
#include "runtime/run_time_error.h"
#include "runtime/single_array.h"
#include "tests/support/memory_streams.h"
#include "tests/support/recording_list.h"

using namespace decayfit;
using decayfit::testing::inputFromBytes;
using decayfit::testing::outputToMemory;
using decayfit::testing::RecordingList;
using decayfit::testing::SinkRecord;

namespace {

const std::string sampleFile = "input_ba.txt";

std::string utf8ToCp1251(std::string_view utf8)
{
    std::string out;
    appendCp1251(out, utf8);
    return out;
}

using fuzzing::fail;
using fuzzing::require;

bool isValidUtf8(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        std::size_t length = 0;
        std::uint32_t cp = 0;
        if (b < 0x80) {
            ++i;
            continue;
        }
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
            cp = b & 0x1FU;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            cp = b & 0x0FU;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            cp = b & 0x07U;
        } else {
            return false;
        }
        if (i + length > s.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (c & 0x3FU);
        }
        const std::uint32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
        if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

// The report's bytes as lines; every line ends with CR LF and holds neither
// a CR nor an LF of its own.
std::vector<std::string> reportLines(const std::string& bytes)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t end = bytes.find("\r\n", start);
        require(end != std::string::npos, "the report ends in an unfinished line");
        std::string line = bytes.substr(start, end - start);
        require(line.find_first_of("\r\n") == std::string::npos, "a stray CR or LF in the report");
        lines.push_back(std::move(line));
        start = end + 2;
    }
    return lines;
}

// A table row holds digits, blanks, the decimal point and minus signs only.
bool isRowText(const std::string& row)
{
    return !row.empty() && row.find_first_not_of("0123456789 .-") == std::string::npos;
}

struct Observed {
    RecordingList list;
    std::vector<std::string> report;
    FitResults results;
    std::optional<RunTimeError> error;
    long long itemsRead = 0;
};

Observed run(const std::string& bytes)
{
    Observed seen;
    SinkRecord record;
    InputChannel in = inputFromBytes(sampleFile, bytes);
    OutputChannel out = outputToMemory("res.txt", record);
    try {
        runCalculation(in, out, seen.list, seen.results);
    } catch (const RunTimeError& e) {
        seen.error = e;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "calc raised %s\n", e.what());
        fail("an exception other than the run-time error");
    } catch (...) {
        fail("an exception other than the run-time error");
    }
    // Every line written must have been handed over by calc itself, on
    // success and on a fault alike: the sink is read without a flush here.
    seen.report = reportLines(record.bytes);
    seen.itemsRead = in.itemsRead();
    return seen;
}

// The outcome worked out again: the items read, the arrays, the fit and f.
struct Expected {
    enum class Outcome { ReadOrFitFails, FFailsAtRow, Completes };
    Outcome outcome = Outcome::ReadOrFitFails;
    int n = 0;
    std::vector<float> x;  // sample k at index k
    std::vector<float> y;
    FitResults results;
    int failingRow = 0;
    std::optional<RunTimeError> error;
};

// The samples read once more, by the rules of the format alone: the BOM,
// separators and items cut out here, each item through NumberItem. The
// channel's shortcuts for plain numbers must give the very same values and
// fail at the same item with the same error.
struct DirectRead {
    std::optional<ErrorCode> error;
    int n = 0;
    std::vector<float> x;  // sample k at index k
    std::vector<float> y;
};

DirectRead readDirectly(std::string_view bytes)
{
    auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    auto isLineEnd = [](char c) { return c == '\r' || c == '\n'; };
    DirectRead read;
    // Text in UTF-16 or UTF-32 is refused as such.
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")
        || bytes.starts_with(std::string_view("\0\0\xFE\xFF", 4))) {
        read.error = ErrorCode::TypeMismatch;
        return read;
    }
    std::size_t pos = bytes.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    auto next = [&]() -> std::optional<NumberItem> {
        while (pos < bytes.size() && (isBlank(bytes[pos]) || isLineEnd(bytes[pos])))
            ++pos;
        if (pos == bytes.size())
            return std::nullopt;
        NumberItem item;
        for (; pos < bytes.size() && bytes[pos] != ',' && !isBlank(bytes[pos])
             && !isLineEnd(bytes[pos]);
             ++pos)
            item.add(bytes[pos]);
        while (pos < bytes.size() && isBlank(bytes[pos]))
            ++pos;
        if (pos < bytes.size() && bytes[pos] == ',')
            ++pos;
        return item;
    };
    const auto count = next();
    if (!count) {
        read.error = ErrorCode::InputPastEnd;
        return read;
    }
    const auto n = count->valid() ? count->toInteger16() : std::nullopt;
    if (!n) {
        read.error = ErrorCode::TypeMismatch;
        return read;
    }
    if (*n < 2) {
        read.error = ErrorCode::TypeMismatch;  // too few samples
        return read;
    }
    read.n = *n;
    read.x.assign(static_cast<std::size_t>(*n) + 1, 0.0F);
    read.y.assign(static_cast<std::size_t>(*n) + 1, 0.0F);
    for (std::size_t k = 1; k <= static_cast<std::size_t>(*n); ++k) {
        for (std::vector<float>* values : {&read.x, &read.y}) {
            const auto item = next();
            if (!item) {
                read.error = ErrorCode::InputPastEnd;
                return read;
            }
            if (!item->valid()) {
                read.error = ErrorCode::TypeMismatch;
                return read;
            }
            const auto value = item->toSingle();
            if (!value) {
                read.error = ErrorCode::Overflow;
                return read;
            }
            (*values)[k] = *value;
        }
    }
    return read;
}

bool sameBits(float a, float b)
{
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

Expected expect(const std::string& bytes)
{
    Expected e;
    InputChannel in = inputFromBytes(sampleFile, bytes);
    const DirectRead direct = readDirectly(bytes);
    try {
        std::optional<RunTimeError> readError;
        std::optional<Samples> samples;
        try {
            samples = readSamples(in);
            for (int k = 0; k <= samples->count; ++k) {
                e.x.push_back(samples->times.at(k));
                e.y.push_back(samples->intensities.at(k));
            }
        } catch (const RunTimeError& error) {
            readError = error;
        }
        require(direct.error.has_value() == readError.has_value(),
                "the channel reads the samples, the format says it cannot, or the other way round");
        if (readError) {
            require(*direct.error == readError->code(),
                    "the channel fails otherwise than the format says");
            throw *readError;
        }
        const int n = samples->count;
        require(direct.n == n, "the channel reads another count than the format gives");
        for (std::size_t k = 1; k <= static_cast<std::size_t>(n); ++k)
            require(sameBits(direct.x[k], e.x[k]) && sameBits(direct.y[k], e.y[k]),
                    "the channel reads another value than the format gives");
        fitSamples(*samples, e.results);  // the run names its file in every error
        e.n = n;
    } catch (const RunTimeError& error) {
        e.error = error;
        return e;
    }
    for (int k = 1; k <= e.n; ++k) {
        try {
            (void)decayLaw(e.x[static_cast<std::size_t>(k)], e.results);
        } catch (const RunTimeError& error) {
            e.outcome = Expected::Outcome::FFailsAtRow;
            e.failingRow = k;
            e.error = error.inFile(sampleFile);
            return e;
        }
    }
    e.outcome = Expected::Outcome::Completes;
    return e;
}

void checkError(const RunTimeError& seen, const RunTimeError& expected)
{
    require(seen.code() == expected.code(), "the error's number differs from the step that fails");
    require(std::string_view(seen.what()) == expected.what(),
            "the error's message differs from the step that fails");
    const std::string_view message = seen.what();
    require(!message.empty(), "an error without a message");
    require(isValidUtf8(message), "an error message that is not UTF-8");
    require(seen.text().rfind("Ошибка " + std::to_string(seen.number()) + ": ", 0) == 0,
            "an error text without its number");
}

// The first four list lines and the report header, present whenever the
// fit has succeeded.
void checkHead(const Observed& seen)
{
    const auto& list = seen.list.lines;
    require(list.size() >= 4, "a report started with fewer than four list lines");
    require(list[0] == titleLine, "list line 1 is not the title");
    require(list[1] == initialIntensityLine(seen.results.initialIntensity),
            "list line 2 is not I0");
    require(list[2] == halfLifeLine(seen.results.halfLife), "list line 3 is not T");
    require(list[3] == listTableHeader, "list line 4 is not the list table header");
    require(!seen.report.empty(), "a report started without the file table header");
    require(seen.report[0] == utf8ToCp1251(fileTableHeader),
            "report line 1 is not the file table header");
}

// Rows 1 .. rows: the same text in the list and the report, counter first,
// each handed over as a row with its number, in its own line.
void checkRows(const Observed& seen, std::size_t rows)
{
    require(seen.list.rows.size() == rows, "rows that were not handed over as rows, or more");
    for (std::size_t i = 0; i < rows; ++i) {
        require(seen.list.rows[i].line == 4 + i
                    && seen.list.rows[i].fields.number == static_cast<int>(i + 1),
                "a row handed over with another number or line than its own");
        const std::string& row = seen.list.lines[4 + i];
        require(isRowText(row), "a table row with other characters");
        require(row == seen.report[1 + i], "a row differs between list and report");
        const std::string counter =
            (i + 1 < 10 ? "       0" : "       ") + std::to_string(i + 1) + " ";
        require(row.rfind(counter, 0) == 0, "a row does not start with its counter");
    }
}

void check(const std::string& bytes)
{
    const Observed seen = run(bytes);
    const Expected expected = expect(bytes);
    const auto& list = seen.list.lines;

    if (list.empty()) {
        require(seen.error.has_value(), "a run that ends normally with an empty list");
        require(seen.report.empty(), "report lines from a run that added no list line");
        require(expected.outcome == Expected::Outcome::ReadOrFitFails,
                "nothing reported although the samples read and fit");
        checkError(*seen.error, *expected.error);
        return;
    }

    checkHead(seen);
    require(expected.outcome != Expected::Outcome::ReadOrFitFails,
            "report lines although reading or fitting fails");
    require(seen.results.initialIntensity == expected.results.initialIntensity
                && seen.results.halfLife == expected.results.halfLife,
            "the results differ from the fit of the samples");

    if (seen.error) {
        const std::size_t rows = list.size() - 4;
        require(seen.report.size() == 1 + rows, "list and report hold different numbers of rows");
        checkRows(seen, rows);
        require(expected.outcome == Expected::Outcome::FFailsAtRow,
                "an error after the fit although f faults at no row");
        require(rows + 1 == static_cast<std::size_t>(expected.failingRow),
                "the rows before the faulting one are not all there, or more are");
        checkError(*seen.error, *expected.error);
        return;
    }

    require(list.size() >= 5 && list.back().empty(), "a finished run without its empty list line");
    const std::size_t n = list.size() - 5;
    require(seen.report.size() == n + 2, "a finished run with other than n + 2 report lines");
    require(seen.report.back().empty(), "a finished run without its empty report line");
    checkRows(seen, n);
    require(expected.outcome == Expected::Outcome::Completes, "a finished run although f faults");
    require(static_cast<std::size_t>(expected.n) == n, "a finished run with other than n rows");
    require(seen.itemsRead == 1 + 2 * static_cast<long long>(n),
            "a finished run that read other than its 2n + 1 items");
    for (std::size_t k = 1; k <= n; ++k) {
        const float x = expected.x[k];
        // The row's four fields, each as the table's formats make it.
        const ReportRow fields{static_cast<int>(k), x, expected.y[k],
                               decayLaw(x, expected.results)};
        char text[maxRowLength];
        const std::string row(text, writeRow(text, fields));
        require(list[3 + k] == row, "a row that is not the table row of its sample");
        const ReportRow& handed = seen.list.rows[k - 1].fields;
        require(sameBits(handed.time, fields.time) && sameBits(handed.measured, fields.measured)
                    && sameBits(handed.fitted, fields.fitted),
                "a row handed over with other fields than its sample's");
    }

    // Nothing after the n-th pair is read: whatever follows changes nothing.
    const Observed again = run(bytes + "\n\xFF garbage, ,");
    require(!again.error && again.list.lines == list && again.report == seen.report,
            "bytes after the last pair change the run");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    check(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
