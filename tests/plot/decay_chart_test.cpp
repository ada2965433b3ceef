#include <gtest/gtest.h>

#include <QChart>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPen>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "fit/decay_model.h"
#include "plot/decay_chart.h"
#include "plot/offscreen_application.h"
#include "plot/sample_marks.h"
#include "tests/plot/plot_test_support.h"

using namespace decayfit;

namespace {

struct ChartCase {
    const char* name;
    DecayPlot plot;
};

void PrintTo(const ChartCase& c, std::ostream* os)
{
    *os << c.name;
}

DecayPlot plotOf(const std::vector<std::pair<float, float>>& samples, DecayPlot::Law law)
{
    DecayPlot plot;
    plot.title = "input_p.txt";
    for (const auto& [time, intensity] : samples) {
        plot.times.push_back(time);
        plot.intensities.push_back(intensity);
    }
    plot.leastSquares = law;
    return plot;
}

// The samples a logarithmic axis can show, in order.
std::vector<QPointF> shownSamples(const DecayPlot& plot)
{
    std::vector<QPointF> shown;
    for (std::size_t k = 0; k < plot.times.size(); ++k)
        if (std::isfinite(plot.times[k]) && std::isfinite(plot.intensities[k])
            && plot.intensities[k] > 0.0F)
            shown.emplace_back(plot.times[k], plot.intensities[k]);
    return shown;
}

class DecayChartLayout : public ::testing::TestWithParam<ChartCase> {
protected:
    OffscreenApplication application_;
};

// Qt Charts' own mapping of each sample, through the series that the axes
// belong to, must be where its mark is drawn, inside the plot area.
TEST_P(DecayChartLayout, EveryMarkIsWhereTheAxesPutItsSample)
{
    ASSERT_FALSE(application_.error());
    const DecayChart chart(GetParam().plot);
    const std::vector<QPointF> samples = shownSamples(GetParam().plot);
    const QRectF area = chart.chart().plotArea().adjusted(-0.01, -0.01, 0.01, 0.01);
    ASSERT_EQ(chart.marks().size(), samples.size());
    for (std::size_t k = 0; k < samples.size(); ++k) {
        const QPointF expected =
            chart.chart().mapToPosition(samples[k], chart.chart().series().front());
        const QPointF centre = chart.marks().centre(k);
        EXPECT_NEAR(centre.x(), expected.x(), 1e-6) << "sample " << k;
        EXPECT_NEAR(centre.y(), expected.y(), 1e-6) << "sample " << k;
        EXPECT_TRUE(area.contains(centre)) << "sample " << k << " outside the plot area";
    }
}

const DecayPlot::Law someLaw{100.0, 10.0, 0.5};

// Each law's line is drawn through the fit's own law: its ends lie on it,
// whatever the sign of the half-life.
TEST_P(DecayChartLayout, EachLawLineEndsOnTheFittedLaw)
{
    ASSERT_FALSE(application_.error());
    const DecayPlot& plot = GetParam().plot;
    const DecayChart chart(plot);
    std::vector<const DecayPlot::Law*> laws{&plot.leastSquares};
    if (plot.poisson)
        laws.push_back(&*plot.poisson);
    ASSERT_EQ(chart.chart().series().size(), laws.size() + 1);
    for (std::size_t k = 0; k < laws.size(); ++k) {
        const auto* line =
            qobject_cast<QLineSeries*>(chart.chart().series().at(static_cast<int>(k) + 1));
        ASSERT_NE(line, nullptr);
        EXPECT_TRUE(line->count() == 0 || line->count() == 2) << "law " << k;
        for (const QPointF& end : line->points()) {
            const double expected = decayLaw(end.x(), laws[k]->i0, laws[k]->halfLife);
            EXPECT_NEAR(end.y(), expected, 1e-12 * expected)
                << "law " << k << " at x = " << end.x();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Samples, DecayChartLayout,
    ::testing::Values(
        ChartCase{"decaying", plottest::decayingPlot("input_ba.txt", 25)},
        ChartCase{"largest_file",
                  plottest::decayingPlot("input_ba.txt", 32767, 0.05, true, 3200.0, 83.0, 0.025)},
        ChartCase{"growing", plottest::decayingPlot("input_ba.txt", 20, 0.02, false, 10.0, -40.0)},
        ChartCase{"flat", plotOf({{0, 500}, {1, 500}, {2, 500}}, someLaw)},
        ChartCase{"one_time", plotOf({{10, 20}, {10, 40}, {10, 80}}, someLaw)},
        ChartCase{"single_sample", plotOf({{3, 7}}, someLaw)},
        ChartCase{"exact_decades", plotOf({{0, 10}, {1, 100}, {2, 1000}}, someLaw)},
        ChartCase{"below_one", plotOf({{0, 0.004F}, {5, 0.0021F}, {9, 0.0012F}}, someLaw)},
        ChartCase{"millions", plotOf({{0, 8.5e7F}, {50, 3.1e7F}}, someLaw)},
        ChartCase{"negative_times", plotOf({{-30, 90}, {-10, 60}, {20, 30}}, someLaw)},
        ChartCase{"fit_far_off", plotOf({{0, 100}, {1, 90}, {2, 80}}, {1e9, 0.01, 0.001})},
        ChartCase{"not_all_shown",
                  plotOf({{0, 100},
                          {1, 0},
                          {2, -5},
                          {3, std::numeric_limits<float>::quiet_NaN()},
                          {std::numeric_limits<float>::infinity(), 50},
                          {5, std::numeric_limits<float>::infinity()},
                          {6, 40}},
                         someLaw)}),
    [](const auto& info) { return std::string(info.param.name); });

class DecayChartTest : public ::testing::Test {
protected:
    OffscreenApplication application_;
};

// On the logarithmic axis a pure decay is a straight line: the fitted law's
// line runs through the marks of samples made by that very law.
TEST_F(DecayChartTest, APureDecayLiesOnItsFittedLine)
{
    const DecayPlot plot = plottest::decayingPlot("input_ba.txt", 40, 0.0, false, 5000.0, 120.0);
    const DecayChart chart(plot);
    auto* line = qobject_cast<QLineSeries*>(chart.chart().series().at(1));
    ASSERT_NE(line, nullptr);
    ASSERT_EQ(line->count(), 2);
    const QPointF a = chart.chart().mapToPosition(line->at(0), line);
    const QPointF b = chart.chart().mapToPosition(line->at(1), line);
    const QPointF along = (b - a) / std::hypot(b.x() - a.x(), b.y() - a.y());
    ASSERT_EQ(chart.marks().size(), plot.times.size());
    for (std::size_t k = 0; k < chart.marks().size(); ++k) {
        const QPointF d = chart.marks().centre(k) - a;
        EXPECT_LT(std::abs(d.x() * along.y() - d.y() * along.x()), 0.25)
            << "sample " << k << " is off the line";
    }
    // The line spans the time axis, so it is more than the samples' reach.
    EXPECT_LE(a.x(), chart.marks().centre(0).x());
    EXPECT_GE(b.x(), chart.marks().centre(chart.marks().size() - 1).x());
}

std::vector<std::string> legendTexts(const DecayChart& chart)
{
    std::vector<std::string> texts;
    for (const QLegendMarker* marker : chart.chart().legend()->markers())
        texts.push_back(marker->label().toStdString());
    return texts;
}

TEST_F(DecayChartTest, TheLegendNamesTheSamplesAndBothFits)
{
    const DecayChart chart(plottest::decayingPlot("input_ba.txt", 25));
    EXPECT_EQ(legendTexts(chart),
              (std::vector<std::string>{"Измерения (n = 25)",
                                        "МНК по ln y: I0 = 3200, T = 83.000 ± 0.051",
                                        "Пуассон (МП): I0 = 3190.4, T = 83.50 ± 0.12"}));
    const auto* leastSquares = qobject_cast<QLineSeries*>(chart.chart().series().at(1));
    const auto* poisson = qobject_cast<QLineSeries*>(chart.chart().series().at(2));
    ASSERT_NE(leastSquares, nullptr);
    ASSERT_NE(poisson, nullptr);
    EXPECT_EQ(leastSquares->pen().style(), Qt::SolidLine);
    EXPECT_EQ(poisson->pen().style(), Qt::DashLine);
    EXPECT_EQ(poisson->count(), 2);
}

TEST_F(DecayChartTest, WithoutAPoissonFitThereIsNoPoissonLine)
{
    const DecayChart chart(plottest::decayingPlot("input_ba.txt", 25, 0.05, false));
    EXPECT_EQ(legendTexts(chart),
              (std::vector<std::string>{"Измерения (n = 25)",
                                        "МНК по ln y: I0 = 3200, T = 83.000 ± 0.051"}));
    EXPECT_EQ(chart.chart().series().size(), 2);
}

TEST_F(DecayChartTest, ALawThatCannotBeDrawnHasNoLine)
{
    DecayPlot plot = plottest::decayingPlot("input_ba.txt", 10, 0.05, false);
    plot.leastSquares = {0.0, std::numeric_limits<double>::quiet_NaN(), std::nullopt};
    const DecayChart chart(plot);
    EXPECT_EQ(legendTexts(chart).at(1), "МНК по ln y: I0 = 0, T = не определено");
    EXPECT_EQ(qobject_cast<QLineSeries*>(chart.chart().series().at(1))->count(), 0);
    EXPECT_EQ(chart.marks().size(), 10U);
}

}  // namespace
