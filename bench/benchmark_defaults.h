// Defaults for a quick, steady run of a Google Benchmark program, placed
// before the user's own arguments so that any --benchmark_* flag given on the
// command line overrides them.
#pragma once

#include <vector>

namespace bench {

// argv with the defaults put right after the program's name; the pointers
// stay valid as long as argv does.
inline std::vector<char*> withDefaultFlags(int argc, char** argv)
{
    static char minTime[] = "--benchmark_min_time=2";
    static char repetitions[] = "--benchmark_repetitions=5";
    static char aggregates[] = "--benchmark_report_aggregates_only=true";
    std::vector<char*> arguments{argv[0], minTime, repetitions, aggregates};
    arguments.insert(arguments.end(), argv + 1, argv + argc);
    arguments.push_back(nullptr);
    return arguments;
}

}  // namespace bench
