// Time of the decay statistics of the largest sample set the program reads
// (32767 samples): the line on ln y with its errors, and the Poisson fit.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_files.h"
#include "fit/decay_statistics.h"

namespace {

struct Samples {
    std::vector<float> times;
    std::vector<float> intensities;
};

// The samples of the benchmarks' sample file, as the program reads them:
// times 0.0, 0.3, 0.6, ... and whole intensities with up to 3% noise.
Samples fileSamples()
{
    Samples s;
    std::mt19937 noise(20240601U);
    for (int k = 0; k < bench::sampleCount; ++k) {
        const int tenths = 3 * k;
        const std::string time = std::to_string(tenths / 10) + '.' + std::to_string(tenths % 10);
        const double u = static_cast<double>(noise()) / 4294967296.0 * 2.0 - 1.0;
        const double clean = 40000.0 * std::exp(-0.693 * (tenths / 10.0) / 2500.0);
        s.times.push_back(std::strtof(time.c_str(), nullptr));
        s.intensities.push_back(
            static_cast<float>(std::max(1L, std::lround(clean * (1.0 + 0.03 * u)))));
    }
    return s;
}

// Counts with the scatter of a counter, from the same law.
Samples poissonSamples()
{
    Samples s = fileSamples();
    std::mt19937 rng(7U);
    for (std::size_t k = 0; k < s.times.size(); ++k) {
        std::poisson_distribution<int> counting(40000.0 * std::exp(-0.693 * s.times[k] / 2500.0));
        s.intensities[k] = static_cast<float>(std::max(1, counting(rng)));
    }
    return s;
}

// Intensities that are not whole numbers: the line alone.
Samples fractionalSamples()
{
    Samples s = fileSamples();
    for (float& v : s.intensities)
        v += 0.5F;
    return s;
}

void run(benchmark::State& state, const Samples& s)
{
    int iterations = 0;
    for (auto _ : state) {
        const decayfit::DecayStatistics result = decayfit::decayStatistics(s.times, s.intensities);
        benchmark::DoNotOptimize(result);
        iterations = result.poissonIterations;
    }
    state.counters["poisson_iterations"] = iterations;
    state.counters["samples"] = static_cast<double>(s.times.size());
}

void BM_FileSamples(benchmark::State& state)
{
    static const Samples s = fileSamples();
    run(state, s);
}

void BM_PoissonCounts(benchmark::State& state)
{
    static const Samples s = poissonSamples();
    run(state, s);
}

void BM_LineOnly(benchmark::State& state)
{
    static const Samples s = fractionalSamples();
    run(state, s);
}

}  // namespace

BENCHMARK(BM_FileSamples)->Unit(benchmark::kMicrosecond)->MinTime(1.0)->Repetitions(5);
BENCHMARK(BM_PoissonCounts)->Unit(benchmark::kMicrosecond)->MinTime(1.0)->Repetitions(5);
BENCHMARK(BM_LineOnly)->Unit(benchmark::kMicrosecond)->MinTime(1.0)->Repetitions(5);

BENCHMARK_MAIN();
