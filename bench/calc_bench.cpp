// Time of one calculation run on the largest sample file (32767 samples),
// next to the same work done plainly with std::from_chars / std::to_chars,
// so that the cost of the run-time layer shows as a ratio.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include <malloc.h>
#include <vector>

#include "bench/bench_files.h"
#include "bench/benchmark_defaults.h"
#include "fit/calculation.h"
#include "runtime/channels.h"
#include "fit/decay_model.h"
#include "fit/list_box.h"
#include "tests/support/recording_list.h"
#include "tests/support/scratch_folder.h"

namespace fs = std::filesystem;

namespace {

using bench::sampleCount;
using bench::writeSampleFile;
constexpr std::size_t expectedListLines = sampleCount + 5;


std::string samplePath;
std::string reportPath;

// One run of the program's calculation into a list and the report file.
std::vector<std::string> calcRun()
{
    decayfit::InputChannel samples(samplePath);
    decayfit::OutputChannel report(reportPath);
    decayfit::testing::RecordingList list;
    decayfit::FitResults results;
    decayfit::runCalculation(samples, report, list, results);
    report.close();
    return std::move(list.lines);
}

// The same run done plainly.

bool isSeparator(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',';
}

const char* skipSeparators(const char* p, const char* end)
{
    while (p != end && isSeparator(*p))
        ++p;
    return p;
}

// |value| zero-padded to at least `width` digits, after a '-' when negative.
char* putPadded(char* out, long long value, int width)
{
    if (value < 0) {
        *out++ = '-';
        value = -value;
    }
    std::array<char, 24> digits{};
    const auto [end, ec] = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    (void)ec;
    const auto length = static_cast<int>(end - digits.data());
    for (int i = length; i < width; ++i)
        *out++ = '0';
    for (const char* d = digits.data(); d != end; ++d)
        *out++ = *d;
    return out;
}

char* putBlanks(char* out, int count)
{
    for (int i = 0; i < count; ++i)
        *out++ = ' ';
    return out;
}

std::string shortText(float v)
{
    std::array<char, 32> buf{};
    buf[0] = ' ';
    const auto [end, ec] =
        std::to_chars(buf.data() + 1, buf.data() + buf.size(), v, std::chars_format::general, 7);
    (void)ec;
    return std::string(buf.data(), end);
}

std::vector<std::string> plainRun()
{
    std::string bytes(static_cast<std::size_t>(fs::file_size(samplePath)), '\0');
    {
        std::FILE* in = std::fopen(samplePath.c_str(), "rb");
        if (in == nullptr)
            throw std::runtime_error("cannot open " + samplePath);
        const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), in);
        std::fclose(in);
        bytes.resize(got);
    }

    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    int n = 0;
    p = skipSeparators(p, end);
    if (auto r = std::from_chars(p, end, n); r.ec != std::errc())
        throw std::runtime_error("bad count");
    else
        p = r.ptr;
    std::vector<float> x(static_cast<std::size_t>(n));
    std::vector<float> y(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        for (float* v : {&x[static_cast<std::size_t>(i)], &y[static_cast<std::size_t>(i)]}) {
            p = skipSeparators(p, end);
            const auto r = std::from_chars(p, end, *v);
            if (r.ec != std::errc())
                throw std::runtime_error("bad sample");
            p = r.ptr;
        }
    }

    double sx = 0.0;
    double sly = 0.0;
    double sxly = 0.0;
    double sxx = 0.0;
    for (int i = 0; i < n; ++i) {
        const double xi = x[static_cast<std::size_t>(i)];
        const double lny = std::log(static_cast<double>(y[static_cast<std::size_t>(i)]));
        sx += xi;
        sly += lny;
        sxly += xi * lny;
        sxx += xi * xi;
    }
    const double count = n;
    const double slope = (sly * sx - count * sxly) / (sx * sx - count * sxx);
    const double intercept = (sly - slope * sx) / count;
    const auto i0 = static_cast<float>(std::exp(intercept));
    const auto t = static_cast<float>(-0.693 / slope);

    std::vector<std::string> list;
    list.emplace_back(decayfit::titleLine);
    list.push_back("I0 =" + shortText(i0));
    list.push_back("T  =" + shortText(t));
    list.emplace_back(decayfit::listTableHeader);

    // The file's header in Windows-1251 ("э" is 0xFD, "р" is 0xF0).
    constexpr std::string_view fileHeader =
        "      N             X          Y\xFD            Y\xF0\r\n";
    constexpr std::size_t longestRow = 80;
    std::string out(fileHeader.size() + static_cast<std::size_t>(n) * (longestRow + 2) + 2, '\0');
    char* o = out.data();
    for (const char c : fileHeader)
        *o++ = c;
    for (int i = 0; i < n; ++i) {
        const float xi = x[static_cast<std::size_t>(i)];
        const float yi = y[static_cast<std::size_t>(i)];
        const auto fitted = static_cast<float>(static_cast<double>(i0)
                                               * std::exp(static_cast<double>(xi) * -0.693 / t));
        char* const row = o;
        o = putBlanks(o, 7);
        o = putPadded(o, i + 1, 2);
        o = putBlanks(o, 6);
        const long long tenths = std::llround(static_cast<double>(xi) * 10.0);
        o = putPadded(o, tenths / 10, 5);
        *o++ = '.';
        *o++ = static_cast<char>('0' + std::llabs(tenths % 10));
        o = putBlanks(o, 8);
        o = putPadded(o, std::llround(yi), 5);
        o = putBlanks(o, 8);
        o = putPadded(o, std::llround(fitted), 5);
        o = putBlanks(o, 3);
        list.emplace_back(row, o);
        *o++ = '\r';
        *o++ = '\n';
    }
    list.emplace_back();
    *o++ = '\r';
    *o++ = '\n';
    out.resize(static_cast<std::size_t>(o - out.data()));

    std::FILE* report = std::fopen(reportPath.c_str(), "wb");
    if (report == nullptr)
        throw std::runtime_error("cannot create " + reportPath);
    const bool ok = std::fwrite(out.data(), 1, out.size(), report) == out.size();
    if (std::fclose(report) != 0 || !ok)
        throw std::runtime_error("cannot write " + reportPath);
    return list;
}

// Both runs give n + 5 lines, and rows that agree in every field but the
// fitted value (which the plain run gets from a double-precision fit).
bool sameShape(const std::vector<std::string>& calcLines,
               const std::vector<std::string>& plainLines)
{
    if (calcLines.size() != expectedListLines || plainLines.size() != expectedListLines) {
        std::cerr << "list lines: calc " << calcLines.size() << ", plain " << plainLines.size()
                  << ", expected " << expectedListLines << '\n';
        return false;
    }
    constexpr std::size_t fittedField = 13;
    for (std::size_t i = 4; i < 4 + sampleCount; ++i) {
        const std::string& a = calcLines[i];
        const std::string& b = plainLines[i];
        if (a.size() != b.size() || a.size() < fittedField
            || a.compare(0, a.size() - fittedField, b, 0, b.size() - fittedField) != 0) {
            std::cerr << "line " << i + 1 << " differs:\n  calc  \"" << a << "\"\n  plain \"" << b
                      << "\"\n";
            return false;
        }
    }
    return true;
}

void BM_CalcRun(benchmark::State& state)
{
    std::size_t lines = 0;
    for (auto _ : state) {
        std::vector<std::string> list = calcRun();
        lines = list.size();
        benchmark::DoNotOptimize(list.data());
    }
    if (lines != expectedListLines)
        state.SkipWithError("the list did not get n + 5 lines");
}

void BM_Baseline(benchmark::State& state)
{
    std::size_t lines = 0;
    for (auto _ : state) {
        std::vector<std::string> list = plainRun();
        lines = list.size();
        benchmark::DoNotOptimize(list.data());
    }
    if (lines != expectedListLines)
        state.SkipWithError("the list did not get n + 5 lines");
}

BENCHMARK(BM_CalcRun)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Baseline)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // Both benchmarks run in one process; without fixed thresholds, what the
    // one frees moves glibc's mmap threshold for the other (a large buffer
    // freed raises it), and page faults rather than work would decide the
    // ratio. Fixed high, every iteration reuses the same heap.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    std::vector<char*> arguments = bench::withDefaultFlags(argc, argv);
    int count = static_cast<int>(arguments.size()) - 1;
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data()))
        return 1;
    try {
        const decayfit::testing::ScratchFolder folder;
        samplePath = (folder.path() / "input.txt").string();
        reportPath = (folder.path() / "res.txt").string();
        writeSampleFile(samplePath);
        if (!sameShape(calcRun(), plainRun()))
            return 1;
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
    return 0;
}
