// The plain program that --fit is measured against: it reads the 32767-sample
// file with std::from_chars, fits the law with double sums and writes the same
// kind of text (title, I0, T, header and one row a sample) with std::to_chars,
// in one write. It checks nothing and rounds as it likes: it is the floor of
// what reading and writing such a file costs.
//
//   plain_fit FILE            # the text on standard output
//   plain_fit --write FILE    # writes the benchmarks' 32767-sample file
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_files.h"

namespace {

char* field(char* at, double value, int digits, int decimals, int lead, int trail)
{
    at = std::fill_n(at, lead, ' ');
    char text[64];
    char* end =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals).ptr;
    const auto length = end - text;
    const int integerDigits = static_cast<int>(length) - (decimals > 0 ? decimals + 1 : 0);
    at = std::fill_n(at, std::max(0, digits - integerDigits), '0');
    at = std::copy(text, end, at);
    return std::fill_n(at, trail, ' ');
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--write") == 0) {
        bench::writeSampleFile(argv[2]);
        return 0;
    }
    if (argc != 2)
        return 2;
    std::FILE* file = std::fopen(argv[1], "rb");
    if (!file)
        return 1;
    std::string bytes;
    char chunk[1 << 16];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
        bytes.append(chunk, got);
    std::fclose(file);

    const char* p = bytes.data();
    const char* end = p + bytes.size();
    const auto skip = [&] {
        while (p != end && (*p == ',' || *p == ' ' || *p == '\r' || *p == '\n'))
            ++p;
    };
    skip();
    int n = 0;
    p = std::from_chars(p, end, n).ptr;
    std::vector<float> x(static_cast<std::size_t>(n));
    std::vector<float> y(static_cast<std::size_t>(n));
    double sx = 0, sy = 0, sxy = 0, sxx = 0;
    for (int k = 0; k < n; ++k) {
        skip();
        p = std::from_chars(p, end, x[k]).ptr;
        skip();
        p = std::from_chars(p, end, y[k]).ptr;
        const double ly = std::log(static_cast<double>(y[k]));
        sx += x[k];
        sy += ly;
        sxy += x[k] * ly;
        sxx += static_cast<double>(x[k]) * x[k];
    }
    const double slope = (sy * sx - n * sxy) / (sx * sx - n * sxx);
    const double i0 = std::exp((sy - slope * sx) / n);
    const double t = -0.693 / slope;

    std::string out;
    out.resize(static_cast<std::size_t>(n) * 64 + 256);
    char* at = out.data();
    const auto line = [&](const char* text) {
        at = std::copy(text, text + std::strlen(text), at);
        *at++ = '\n';
    };
    line("y=I0*EXP(-0.693*x/t) ");
    at = std::to_chars(std::copy_n("I0 = ", 5, at), out.data() + out.size(), i0).ptr;
    *at++ = '\n';
    at = std::to_chars(std::copy_n("T  = ", 5, at), out.data() + out.size(), t).ptr;
    *at++ = '\n';
    line("      N            X             Yэ               Yр");
    for (int k = 0; k < n; ++k) {
        at = field(at, k + 1, 2, 0, 7, 1);
        at = field(at, x[k], 5, 1, 5, 3);
        at = field(at, y[k], 5, 0, 5, 3);
        at = field(at, i0 * std::exp(-0.693 * x[k] / t), 5, 0, 5, 3);
        *at++ = '\n';
    }
    std::fwrite(out.data(), 1, static_cast<std::size_t>(at - out.data()), stdout);
    return 0;
}
