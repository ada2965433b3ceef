// The one sample file of the benchmarks: the largest the program accepts,
// 32767 samples, the same bytes on every run.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <stdexcept>
#include <string>

namespace bench {

inline constexpr int sampleCount = 32767;

// n, then n lines "time,intensity" with CR LF: times 0.0, 0.3, 0.6, ... and
// intensities that fall with a half-life of 2500 from 40000, with up to 3%
// noise; every intensity is a whole number of at least 1.
inline std::string sampleText()
{
    std::string text = std::to_string(sampleCount) + "\r\n";
    std::mt19937 noise(20240601U);
    for (int k = 0; k < sampleCount; ++k) {
        const int tenths = 3 * k;
        const double time = tenths / 10.0;
        const double u = static_cast<double>(noise()) / 4294967296.0 * 2.0 - 1.0;
        const double clean = 40000.0 * std::exp(-0.693 * time / 2500.0);
        const long intensity = std::max(1L, std::lround(clean * (1.0 + 0.03 * u)));
        text += std::to_string(tenths / 10) + '.' + std::to_string(tenths % 10) + ','
            + std::to_string(intensity) + "\r\n";
    }
    return text;
}

inline void writeSampleFile(const std::string& path)
{
    const std::string text = sampleText();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        throw std::runtime_error("cannot create " + path);
    const bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    if (std::fclose(file) != 0 || !ok)
        throw std::runtime_error("cannot write " + path);
}

}  // namespace bench
