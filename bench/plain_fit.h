// A run's work done the plain way (std::from_chars, double sums,
// std::to_chars): the one baseline that calc_bench and the plain_fit program
// measure the program against. It checks little and rounds as it likes.
#pragma once

#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace bench {

struct PlainSamples {
    std::vector<float> times;
    std::vector<float> intensities;
};

struct PlainLaw {
    float i0 = 0;
    float halfLife = 0;
};

// The longest table row, without its line end.
inline constexpr std::size_t longestRow = 80;

inline std::string readWhole(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        throw std::runtime_error("cannot open " + path);
    // Read in one go when the size is known, as a plain program would.
    std::error_code sizeUnknown;
    const auto size = std::filesystem::file_size(path, sizeUnknown);
    std::string bytes(sizeUnknown ? 0 : static_cast<std::size_t>(size), '\0');
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
    std::array<char, 1 << 16> chunk{};
    for (std::size_t got; (got = std::fread(chunk.data(), 1, chunk.size(), file)) > 0;)
        bytes.append(chunk.data(), got);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed)
        throw std::runtime_error("cannot read " + path);
    return bytes;
}

// The count, then that many pairs, separated by blanks, commas and line ends.
inline PlainSamples parseSamples(std::string_view text)
{
    const char* p = text.data();
    const char* const end = p + text.size();
    const auto skip = [&] {
        while (p != end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == ','))
            ++p;
    };
    const auto read = [&](auto& value) {
        skip();
        const auto [next, ec] = std::from_chars(p, end, value);
        if (ec != std::errc())
            throw std::runtime_error("not a number at byte " + std::to_string(p - text.data()));
        p = next;
    };
    int n = 0;
    read(n);
    if (n < 2)
        throw std::runtime_error("fewer than 2 samples");
    PlainSamples s;
    s.times.resize(static_cast<std::size_t>(n));
    s.intensities.resize(static_cast<std::size_t>(n));
    for (std::size_t k = 0; k < s.times.size(); ++k) {
        read(s.times[k]);
        read(s.intensities[k]);
    }
    return s;
}

// Least squares on ln y, in double.
inline PlainLaw fitLaw(const PlainSamples& s)
{
    double sx = 0.0;
    double sly = 0.0;
    double sxly = 0.0;
    double sxx = 0.0;
    for (std::size_t k = 0; k < s.times.size(); ++k) {
        const double x = s.times[k];
        const double ly = std::log(static_cast<double>(s.intensities[k]));
        sx += x;
        sly += ly;
        sxly += x * ly;
        sxx += x * x;
    }
    const auto count = static_cast<double>(s.times.size());
    const double slope = (sly * sx - count * sxly) / (sx * sx - count * sxx);
    const double intercept = (sly - slope * sx) / count;
    return {static_cast<float>(std::exp(intercept)), static_cast<float>(-0.693 / slope)};
}

inline float fittedAt(const PlainLaw& law, float time)
{
    return static_cast<float>(static_cast<double>(law.i0)
                              * std::exp(static_cast<double>(time) * -0.693 / law.halfLife));
}

// |value| zero-padded to at least `width` digits, after a '-' when negative.
inline char* putPadded(char* out, long long value, int width)
{
    if (value < 0) {
        *out++ = '-';
        value = -value;
    }
    std::array<char, 24> digits{};
    const char* end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    for (auto length = static_cast<int>(end - digits.data()); length < width; ++length)
        *out++ = '0';
    for (const char* d = digits.data(); d != end; ++d)
        *out++ = *d;
    return out;
}

inline char* putBlanks(char* out, int count)
{
    for (int i = 0; i < count; ++i)
        *out++ = ' ';
    return out;
}

// One table row as the report lays it out, without its line end; `out` has
// room for longestRow characters.
inline char* putRow(char* out, int number, float time, float intensity, float fitted)
{
    out = putBlanks(out, 7);
    out = putPadded(out, number, 2);
    out = putBlanks(out, 6);
    const long long tenths = std::llround(static_cast<double>(time) * 10.0);
    out = putPadded(out, tenths / 10, 5);
    *out++ = '.';
    *out++ = static_cast<char>('0' + std::llabs(tenths % 10));
    out = putBlanks(out, 8);
    out = putPadded(out, std::llround(intensity), 5);
    out = putBlanks(out, 8);
    out = putPadded(out, std::llround(fitted), 5);
    return putBlanks(out, 3);
}

// A value of the report's "I0 =" and "T  =" lines: a blank and 7 digits.
inline std::string shortText(float v)
{
    std::array<char, 32> buf{};
    buf[0] = ' ';
    const char* end =
        std::to_chars(buf.data() + 1, buf.data() + buf.size(), v, std::chars_format::general, 7)
            .ptr;
    return std::string(buf.data(), static_cast<std::size_t>(end - buf.data()));
}

}  // namespace bench
