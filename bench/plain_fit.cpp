// The plain program that `decayfit --fit` is timed against: the work of
// plain_fit.h in a process of its own, the text on standard output in one
// write. It is the floor of what reading, fitting and writing such a file
// costs.
//
//   plain_fit FILE            # the list's lines on standard output
//   plain_fit --write FILE    # writes the benchmarks' 32767-sample file
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>

#include "bench/plain_fit.h"
#include "bench/sample_file.h"
#include "fit/run/report.h"

int main(int argc, char** argv)
{
    try {
        if (argc == 3 && std::strcmp(argv[1], "--write") == 0) {
            bench::writeSampleFile(argv[2]);
            return 0;
        }
        if (argc != 2) {
            std::fputs("usage: plain_fit FILE | plain_fit --write FILE\n", stderr);
            return 2;
        }
        const bench::PlainSamples s = bench::parseSamples(bench::readWhole(argv[1]));
        const bench::PlainLaw law = bench::fitLaw(s);

        std::string out;
        const auto line = [&](std::string_view text) {
            out += text;
            out += '\n';
        };
        line(decayfit::titleLine);
        line("I0 =" + bench::shortText(law.i0));
        line("T  =" + bench::shortText(law.halfLife));
        line(decayfit::listTableHeader);
        const std::size_t rowsAt = out.size();
        out.resize(rowsAt + s.times.size() * (bench::longestRow + 1) + 1);
        char* at = out.data() + rowsAt;
        for (std::size_t k = 0; k < s.times.size(); ++k) {
            at = bench::putRow(at, static_cast<int>(k + 1), s.times[k], s.intensities[k],
                               bench::fittedAt(law, s.times[k]));
            *at++ = '\n';
        }
        *at++ = '\n';
        out.resize(static_cast<std::size_t>(at - out.data()));
        if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size()
            || std::fflush(stdout) != 0) {
            std::perror("plain_fit");
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "plain_fit: %s\n", e.what());
        return 1;
    }
    return 0;
}
