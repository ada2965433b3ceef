// What the analysis fuzz targets take from the fuzzer's bytes: a set of the
// counting models' options (the first bytes) and a sample file (the rest).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fit/analysis/analysis_options.h"

namespace decayfit::fuzzing {

struct AnalysisInput {
    AnalysisOptions options;
    std::string sampleFile;
    std::uint8_t selector = 0;  // left for the target's own choices
};

// A value the options take: a few that the models meet in practice, or the
// next eight bytes as a double (NaN, infinities, denormals included).
inline double valueFrom(std::string_view& bytes)
{
    static constexpr double usual[] = {0.0, 1.0, 2.0, 10.0, 100.0, 0.5, 1e-6, 1e-3};
    if (bytes.empty())
        return 0.0;
    const auto code = static_cast<std::uint8_t>(bytes.front());
    bytes.remove_prefix(1);
    if (code < 0x80 || bytes.size() < sizeof(double))
        return usual[code % std::size(usual)];
    double value = 0.0;
    std::memcpy(&value, bytes.data(), sizeof value);
    bytes.remove_prefix(sizeof value);
    return value;
}

// Byte 0: which options are given (bit 0 --background, 1 --background-error,
// 2 --fit-background, 3 --dead-time and --interval, 4 --model two, 5 a time
// unit); byte 1 for the target; then the values, then the sample file.
inline AnalysisInput analysisInputOf(const std::uint8_t* data, std::size_t size)
{
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    AnalysisInput input;
    const auto flags = bytes.empty() ? std::uint8_t{0} : static_cast<std::uint8_t>(bytes.front());
    if (!bytes.empty())
        bytes.remove_prefix(1);
    if (!bytes.empty()) {
        input.selector = static_cast<std::uint8_t>(bytes.front());
        bytes.remove_prefix(1);
    }
    CountingOptions& counting = input.options.counting;
    if (flags & 1U)
        counting.background = valueFrom(bytes);
    if (flags & 2U)
        counting.backgroundError = valueFrom(bytes);
    counting.fitBackground = (flags & 4U) != 0;
    if (flags & 8U) {
        counting.deadTime = valueFrom(bytes);
        counting.interval = valueFrom(bytes);
    }
    if (flags & 16U)
        counting.components = ComponentCount::two;
    if (flags & 32U)
        input.options.timeUnit = "мин";
    input.sampleFile.assign(bytes);
    return input;
}

}  // namespace decayfit::fuzzing
