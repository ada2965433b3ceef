// Time of one calculation run on the largest sample file (32767 samples),
// next to the same work done plainly with std::from_chars / std::to_chars,
// so that the cost of the run-time layer shows as a ratio. The run's list is
// the command line's: one text, each row handed over with its fields.

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bench/benchmark_defaults.h"
#include "bench/plain_fit.h"
#include "bench/sample_file.h"
#include "fit/numerics/decay_model.h"
#include "fit/run/calculation.h"
#include "fit/run/report.h"
#include "runtime/input_channel.h"
#include "runtime/output_channel.h"
#include "tests/support/scratch_folder.h"

namespace {

using bench::sampleCount;
using bench::writeSampleFile;
constexpr std::size_t expectedListLines = sampleCount + 5;

std::string samplePath;
std::string reportPath;

// One run of the program's calculation into a list and the report file.
decayfit::CollectedReport calcRun()
{
    decayfit::InputChannel samples(samplePath);
    decayfit::OutputChannel report(reportPath);
    decayfit::CollectedReport list;
    list.reserve(sampleCount);
    decayfit::FitResults results;
    decayfit::runCalculation(samples, report, list, results);
    report.close();
    return list;
}

// The list's lines, counted as the text's line ends.
std::size_t lineCount(const decayfit::CollectedReport& list)
{
    return static_cast<std::size_t>(std::count(list.text().begin(), list.text().end(), '\n'));
}

// The same run done plainly: the file read at once, the list's lines and the
// report's bytes built from the baseline's rows, the report written in one go.
std::vector<std::string> plainRun()
{
    // Opened, and so emptied, first, as the program's report channel is: on
    // ext4 emptying a file waits for the writeback that closing it started,
    // which a run that empties it last has already seen through.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> report(std::fopen(reportPath.c_str(), "wb"),
                                                           &std::fclose);
    if (report == nullptr)
        throw std::runtime_error("cannot create " + reportPath);
    const bench::PlainSamples s = bench::parseSamples(bench::readWhole(samplePath));
    const bench::PlainLaw law = bench::fitLaw(s);

    std::vector<std::string> list;
    list.emplace_back(decayfit::titleLine);
    list.push_back("I0 =" + bench::shortText(law.i0));
    list.push_back("T  =" + bench::shortText(law.halfLife));
    list.emplace_back(decayfit::listTableHeader);

    // The file's header in Windows-1251 ("э" is 0xFD, "р" is 0xF0).
    constexpr std::string_view fileHeader =
        "      N             X          Y\xFD            Y\xF0\r\n";
    std::string out(fileHeader.size() + s.times.size() * (bench::longestRow + 2) + 2, '\0');
    char* o = std::copy(fileHeader.begin(), fileHeader.end(), out.data());
    for (std::size_t k = 0; k < s.times.size(); ++k) {
        char* const row = o;
        o = bench::putRow(o, static_cast<int>(k + 1), s.times[k], s.intensities[k],
                          bench::fittedAt(law, s.times[k]));
        list.emplace_back(row, o);
        *o++ = '\r';
        *o++ = '\n';
    }
    list.emplace_back();
    *o++ = '\r';
    *o++ = '\n';
    out.resize(static_cast<std::size_t>(o - out.data()));

    const bool ok = std::fwrite(out.data(), 1, out.size(), report.get()) == out.size();
    if (std::fclose(report.release()) != 0 || !ok)
        throw std::runtime_error("cannot write " + reportPath);
    return list;
}

// Both runs give n + 5 lines, and rows that agree in every field but the
// fitted value (which the plain run gets from a double-precision fit).
bool sameShape(const decayfit::CollectedReport& calcList,
               const std::vector<std::string>& plainLines)
{
    if (lineCount(calcList) != expectedListLines || calcList.rows().size() != sampleCount
        || plainLines.size() != expectedListLines) {
        std::cerr << "list lines: calc " << lineCount(calcList) << " with "
                  << calcList.rows().size() << " rows, plain " << plainLines.size() << ", expected "
                  << expectedListLines << '\n';
        return false;
    }
    constexpr std::size_t fittedField = 13;
    for (std::size_t i = 4; i < 4 + sampleCount; ++i) {
        const std::string_view a = calcList.textOf(calcList.rows()[i - 4]);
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
    std::size_t rows = 0;
    for (auto _ : state) {
        const decayfit::CollectedReport list = calcRun();
        rows = list.rows().size();
        benchmark::DoNotOptimize(list.text().data());
    }
    if (rows != sampleCount)
        state.SkipWithError("the list did not get n rows");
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

BENCHMARK(BM_CalcRun)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Baseline)->Unit(benchmark::kMillisecond);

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
