// The PNG of one graph: the 1200 x 800 chart of the benchmarks' sample file,
// drawn once, then written into memory by writePng on each iteration.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/benchmark_defaults.h"
#include "bench/sample_file.h"
#include "plot/decay_chart.h"
#include "plot/offscreen_application.h"
#include "plot/png_writer.h"

namespace {

// The sample file's samples, read back from its text, with its law as the fit.
decayfit::DecayPlot samplePlot()
{
    decayfit::DecayPlot plot;
    plot.title = "samples.txt";
    const std::string text = bench::sampleText();
    const char* at = text.data() + text.find('\n') + 1;
    const char* const end = text.data() + text.size();
    while (at < end) {
        float time = 0.0F;
        float intensity = 0.0F;
        at = std::from_chars(at, end, time).ptr + 1;       // past the comma
        at = std::from_chars(at, end, intensity).ptr + 2;  // past CR LF
        plot.times.push_back(time);
        plot.intensities.push_back(intensity);
    }
    plot.leastSquares = {40000.0, std::log(2.0) / 2500.0, "МНК по ln y: I0 = 40000, T = 2500"};
    return plot;
}

// Drawn as the plot module draws a PNG's picture.
QImage chartImage()
{
    QImage image(decayfit::DecayChart::size, QImage::Format_RGB32);
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    image.fill(Qt::white);
    decayfit::DecayChart chart(samplePlot());
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    chart.render(painter, QRectF(image.rect()));
    return image;
}

void BM_WriteChartPng(benchmark::State& state)
{
    static const QImage image = chartImage();
    qint64 size = 0;
    for (auto _ : state) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        if (!decayfit::writePng(image, buffer)) {
            state.SkipWithError("writePng failed");
            break;
        }
        size = buffer.size();
        benchmark::DoNotOptimize(size);
    }
    state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_WriteChartPng)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    const decayfit::OffscreenApplication application;
    if (application.error()) {
        std::fprintf(stderr, "png_bench: %s\n", application.error()->c_str());
        return 1;
    }
    std::vector<char*> arguments = bench::withDefaultFlags(argc, argv);
    int count = static_cast<int>(arguments.size()) - 1;
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data()))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
