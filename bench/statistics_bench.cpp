// Time of the decay statistics of the largest sample set the program reads
// (32767 samples): the line on ln y with its errors, and the Poisson fit.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "bench/benchmark_defaults.h"
#include "bench/plain_fit.h"
#include "bench/sample_file.h"
#include "fit/numerics/decay_statistics.h"

namespace {

using Samples = bench::PlainSamples;

// The benchmarks' sample file as the program reads it: times 0.0, 0.3, 0.6,
// ... and whole intensities with up to 3% noise.
Samples fileSamples()
{
    return bench::parseSamples(bench::sampleText());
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

void run(benchmark::State& state, const Samples& read)
{
    decayfit::ExactSamples s{{read.times.begin(), read.times.end()},
                             {read.intensities.begin(), read.intensities.end()},
                             true};
    for (const double y : s.intensities)
        s.wholeIntensities &= y == std::trunc(y);
    int iterations = 0;
    for (auto _ : state) {
        // Not const: DoNotOptimize of a const object is deprecated (Benchmark 1.8).
        decayfit::DecayStatistics result = decayfit::decayStatistics(s);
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

BENCHMARK(BM_FileSamples)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PoissonCounts)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LineOnly)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    std::vector<char*> arguments = bench::withDefaultFlags(argc, argv);
    int count = static_cast<int>(arguments.size()) - 1;
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data()))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
