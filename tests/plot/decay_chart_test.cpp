/*
 * Builds decay charts from small plots and compares what they hold with positions worked out
 * independently through Qt Charts' own mapping. Most tests follow one path: a plot goes into a
 * DecayChart, the expected point is taken in axis units (log10 of the intensity, or a residual),
 * mapToPosition turns it into pixels, and the mark, bar or line end must be there. Series are
 * found by index, so their order is part of what is tested: the samples, the line fit, the Poisson
 * law, then the parts of a counting model. An OffscreenApplication in each fixture outlives the
 * charts made in the test bodies.
 */
#include <gtest/gtest.h>

#include <QCategoryAxis>
#include <QChart>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPen>
#include <QTextDocumentFragment>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "fit/numerics/decay_model.h"
#include "plot/decay_chart.h"
#include "plot/offscreen_application.h"
#include "plot/sample_marks.h"
#include "tests/plot/plot_test_support.h"

using namespace decayfit;

namespace {

// One plot to draw. The name also becomes the test's suffix, so it must be unique within the suite
// and made of letters, digits and underscores.
struct ChartCase {
    const char* name;
    DecayPlot plot;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in its messages
// instead of the object's raw bytes.
void PrintTo(const ChartCase& c, std::ostream* os)
{
    *os << c.name;
}

// The law is taken as given and not fitted to the samples, so a case can pair samples with a law
// that passes far from them. Fields not set here keep DecayPlot's defaults.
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

// The plot with its intensities rounded to whole counts.
DecayPlot countsOf(DecayPlot plot)
{
    // Halves go away from zero, 7.5 to 8, while anything below 0.5 becomes 0, which has no place
    // on a logarithmic axis and is dropped by shownSamples.
    for (float& y : plot.intensities)
        y = std::round(y);
    // With this flag the layout tests expect error bars, and residuals in units of sqrt(mu) when
    // there is a Poisson fit too.
    plot.counts = true;
    return plot;
}

// The samples a logarithmic axis can show, in order.
std::vector<QPointF> shownSamples(const DecayPlot& plot)
{
    // Index k of the result is the index of the chart's mark, not of the plot's sample, once
    // something has been left out. The finiteness tests are needed beside the sign test because
    // infinity is greater than zero.
    std::vector<QPointF> shown;
    for (std::size_t k = 0; k < plot.times.size(); ++k)
        if (std::isfinite(plot.times[k]) && std::isfinite(plot.intensities[k])
            && plot.intensities[k] > 0.0F)
            shown.emplace_back(plot.times[k], plot.intensities[k]);
    return shown;
}

// The application is a member so that it exists before the test body makes a chart and is
// destroyed only after that chart, a local of the body, is gone.
class DecayChartLayout : public ::testing::TestWithParam<ChartCase> {
protected:
    OffscreenApplication application_;
};

// Qt Charts' own mapping of each sample, through the series that the axes
// belong to, must be where its mark is drawn, inside the plot area.
TEST_P(DecayChartLayout, EveryMarkIsWhereTheAxesPutItsSample)
{
    // A fatal check: without a working application there is no point in going on to build a chart.
    ASSERT_FALSE(application_.error());
    const DecayChart chart(GetParam().plot);
    const std::vector<QPointF> samples = shownSamples(GetParam().plot);
    // No mark is cut by the axes: the plot area holds it whole, and its bar.
    const qreal r = chart.marks().radius();
    // A centre must keep r from every edge, less 0.01 for rounding: with r = 4 the left edge moves
    // right by 3.99 and the right edge left by 3.99.
    const QRectF area = chart.chart().plotArea().adjusted(r - 0.01, r - 0.01, 0.01 - r, 0.01 - r);
    // Fatal, because the loop uses one index for both lists.
    ASSERT_EQ(chart.marks().size(), samples.size());
    for (std::size_t k = 0; k < samples.size(); ++k) {
        // The axis is linear in log10 of the intensity, so a sample of 1000 is passed to the
        // mapping as 3.
        const QPointF expected = chart.chart().mapToPosition(
            QPointF(samples[k].x(), std::log10(samples[k].y())), chart.chart().series().front());
        const QPointF centre = chart.marks().centre(k);
        EXPECT_NEAR(centre.x(), expected.x(), 1e-6) << "sample " << k;
        EXPECT_NEAR(centre.y(), expected.y(), 1e-6) << "sample " << k;
        EXPECT_TRUE(area.contains(centre)) << "sample " << k << " cut by the plot area's edge";
        const QLineF bar = chart.marks().bar(k);
        // The bar runs from y - sqrt(y) to y + sqrt(y), for y = 4 from 2 to 6. At y = 1 the lower
        // end would be 0, whose logarithm is not finite, so a count of one goes into neither
        // branch.
        if (GetParam().plot.counts && samples[k].y() > 1.0F) {
            const double y = samples[k].y();
            const QPointF low =
                chart.chart().mapToPosition(QPointF(samples[k].x(), std::log10(y - std::sqrt(y))),
                                            chart.chart().series().front());
            const QPointF high =
                chart.chart().mapToPosition(QPointF(samples[k].x(), std::log10(y + std::sqrt(y))),
                                            chart.chart().series().front());
            // The first point of a bar is its lower end and the second its upper end; swapping
            // them would fail here.
            EXPECT_NEAR(bar.p1().y(), low.y(), 1e-6) << "bar " << k;
            EXPECT_NEAR(bar.p2().y(), high.y(), 1e-6) << "bar " << k;
            EXPECT_NEAR(bar.p1().x(), centre.x(), 1e-6) << "bar " << k;
            // Widening by r undoes the shrinking above, so bar ends may reach the edge of the plot
            // area itself, with the 0.01 of slack left over.
            EXPECT_TRUE(area.adjusted(-r, -r, r, r).contains(bar.p1())) << "bar " << k;
            EXPECT_TRUE(area.adjusted(-r, -r, r, r).contains(bar.p2())) << "bar " << k;
        } else if (!GetParam().plot.counts) {
            // A null QLineF is one whose two ends coincide, which is how a mark without a bar is
            // told apart.
            EXPECT_TRUE(bar.isNull()) << "a bar where the intensities are no counts";
        }
    }
}

// The residual panel shows one residual a sample, where its axes put it:
// (y - mu) / sqrt(mu) of the Poisson law for counts, ln y less the line's
// ln otherwise; its zero line spans the panel.
TEST_P(DecayChartLayout, TheResidualPanelShowsEachSamplesResidual)
{
    ASSERT_FALSE(application_.error());
    const DecayPlot& plot = GetParam().plot;
    const DecayChart chart(plot);
    const std::vector<QPointF> samples = shownSamples(plot);
    // The Poisson law is used only for counts that have such a fit. Counts without one fall back
    // to the line fit, and their residuals to differences of logarithms.
    const DecayPlot::Law& law = plot.counts && plot.poisson ? *plot.poisson : plot.leastSquares;
    // Both kinds of residual need a positive, finite mu; a law with I0 of zero or a rate that is
    // not a number must leave the panel without marks.
    const bool drawable = law.i0 > 0.0 && std::isfinite(law.decayRate);
    ASSERT_EQ(chart.residualMarks().size(), drawable ? samples.size() : 0U);
    // Only the centres have to be inside the panel, so unlike in the main chart no radius is taken
    // off.
    const QRectF panel = chart.residualChart().plotArea().adjusted(-0.01, -0.01, 0.01, 0.01);
    QAbstractSeries* residuals = chart.residualChart().series().front();
    for (std::size_t k = 0; k < chart.residualMarks().size(); ++k) {
        const double mu = decayLawAtRate(samples[k].x(), law.i0, law.decayRate);
        // For y = 110 and mu = 100 the first form gives 10 / 10 = 1, the second ln 1.1, about
        // 0.095.
        const double r = plot.counts && plot.poisson ? (samples[k].y() - mu) / std::sqrt(mu)
                                                     : std::log(samples[k].y()) - std::log(mu);
        const QPointF expected =
            chart.residualChart().mapToPosition(QPointF(samples[k].x(), r), residuals);
        EXPECT_NEAR(chart.residualMarks().centre(k).x(), expected.x(), 1e-6) << "sample " << k;
        EXPECT_NEAR(chart.residualMarks().centre(k).y(), expected.y(), 1e-6) << "sample " << k;
        EXPECT_TRUE(panel.contains(chart.residualMarks().centre(k))) << "sample " << k;
        // Under its sample in the main chart.
        EXPECT_NEAR(chart.residualMarks().centre(k).x(), chart.marks().centre(k).x(), 0.75);
    }
    // Checked outside the loop, so the zero line is required even when the law gives no residuals
    // to draw. The cast yields null for another kind of series, which the next check catches
    // before it is used.
    auto* zero = qobject_cast<QLineSeries*>(chart.residualChart().series().at(1));
    ASSERT_NE(zero, nullptr);
    ASSERT_EQ(zero->count(), 2);
    const QPointF left = chart.residualChart().mapToPosition(zero->at(0), zero);
    const QPointF right = chart.residualChart().mapToPosition(zero->at(1), zero);
    EXPECT_EQ(zero->at(0).y(), 0.0);
    EXPECT_EQ(zero->at(1).y(), 0.0);
    // Half a pixel is allowed here, against a millionth for the marks: the line only has to look
    // as if it reached the edges.
    EXPECT_NEAR(left.x(), chart.residualChart().plotArea().left(), 0.5);
    EXPECT_NEAR(right.x(), chart.residualChart().plotArea().right(), 0.5);
}

// The intensity axis' labels are the scale's ticks, each where the axis puts
// its value, the lowest at the bottom of the plot area and the highest at its top.
TEST_P(DecayChartLayout, TheIntensityLabelsStandAtTheirValues)
{
    ASSERT_FALSE(application_.error());
    const DecayChart chart(GetParam().plot);
    const auto axes = chart.chart().axes(Qt::Vertical);
    ASSERT_EQ(axes.size(), 1);
    // A category axis takes text at chosen values, which is what lets ticks at unequal distances
    // carry the scale's own labels.
    auto* axis = qobject_cast<QCategoryAxis*>(axes.front());
    ASSERT_NE(axis, nullptr);
    const IntensityScale& scale = chart.intensityScale();
    // QCategoryAxis accepts a label only once, so equal counts also show that no two ticks share a
    // text. The lookup by label below relies on that.
    ASSERT_EQ(axis->categoriesLabels().size(), static_cast<qsizetype>(scale.ticks.size()));
    const QRectF area = chart.chart().plotArea();
    for (std::size_t k = 0; k < scale.ticks.size(); ++k) {
        const QString label = axis->categoriesLabels().at(static_cast<qsizetype>(k));
        EXPECT_EQ(label.toStdString(), scale.ticks[k].label);
        // The axis stores positions in its own units, so the tick for 100 must end at 2.
        EXPECT_NEAR(axis->endValue(label), std::log10(scale.ticks[k].value), 1e-12);
    }
    // Pixel height of an intensity. The x passed is arbitrary, as only the y of the result is
    // used.
    const auto at = [&](double value) {
        return chart.chart()
            .mapToPosition(QPointF(0.0, std::log10(value)), chart.chart().series().front())
            .y();
    };
    // Pixel y grows downwards, so the lowest tick belongs at bottom() and the highest at top().
    EXPECT_NEAR(at(scale.ticks.front().value), area.bottom(), 0.5);
    EXPECT_NEAR(at(scale.ticks.back().value), area.top(), 0.5);
}

// Starts at 100 and halves every 10 units of time, a rate of about 0.0693. It serves cases where
// the samples matter and the law only has to be valid.
const DecayPlot::Law someLaw{100.0, std::log(2.0) / 10.0,
                             "МНК по ln y: I0 = 100.0 ± 2.5, T = 10.00 ± 0.50"};

// Each law's line is drawn through the fit's own law: its ends lie on it,
// whatever the sign of the half-life.
TEST_P(DecayChartLayout, EachLawLineEndsOnTheFittedLaw)
{
    ASSERT_FALSE(application_.error());
    const DecayPlot& plot = GetParam().plot;
    const DecayChart chart(plot);
    // The pointers stand in the order in which the chart is expected to add the lines, so law k is
    // series k + 1, after the samples.
    std::vector<const DecayPlot::Law*> laws{&plot.leastSquares};
    if (plot.poisson)
        laws.push_back(&*plot.poisson);
    ASSERT_EQ(chart.chart().series().size(), laws.size() + 1);
    for (std::size_t k = 0; k < laws.size(); ++k) {
        const auto* line =
            qobject_cast<QLineSeries*>(chart.chart().series().at(static_cast<int>(k) + 1));
        ASSERT_NE(line, nullptr);
        // A law is straight on the logarithmic axis, so two points are enough. An empty line is
        // accepted too, and the loop over its ends then checks nothing.
        EXPECT_TRUE(line->count() == 0 || line->count() == 2) << "law " << k;
        for (const QPointF& end : line->points()) {
            // The ends are tested at whatever x the chart chose: someLaw at x = 10 gives 50, so y
            // must be log10 50, about 1.699.
            const double expected =
                std::log10(decayLawAtRate(end.x(), laws[k]->i0, laws[k]->decayRate));
            // The tolerance is relative above 1 and absolute below it; an expected 9 allows 9e-12.
            EXPECT_NEAR(end.y(), expected, 1e-12 * std::max(1.0, std::abs(expected)))
                << "law " << k << " at x = " << end.x();
        }
    }
}

// Several cases have a range of zero length: flat in intensity, one_time in time, single_sample in
// both. In exact_decades every sample is on a power of ten, where an axis end could fall on the
// mark. The law of fit_far_off halves a hundred times per unit of time, from 1e9 to about 8e-22 at
// x = 1, while the samples stay near 90. Of the seven samples in not_all_shown only the first and
// the last can be drawn.
INSTANTIATE_TEST_SUITE_P(
    Samples, DecayChartLayout,
    ::testing::Values(
        ChartCase{"decaying", plottest::decayingPlot("input_ba.txt", 25)},
        ChartCase{"largest_file",
                  plottest::decayingPlot("input_ba.txt", 32767, 0.05, true, 3200.0, 83.0, 0.025)},
        ChartCase{"growing", plottest::decayingPlot("input_ba.txt", 20, 0.02, false, 10.0, -40.0)},
        ChartCase{
            "counts",
            countsOf(plottest::decayingPlot("input_ba.txt", 25, 0.05, true, 3200.0, 83.0, 10.0))},
        ChartCase{
            "counts_down_to_one",
            countsOf(plottest::decayingPlot("input_ba.txt", 40, 0.0, true, 900.0, 40.0, 10.0))},
        ChartCase{
            "counts_from_1212_to_1541",
            countsOf(plotOf({{0, 1541}, {1, 1480}, {2, 1402}, {3, 1350}, {4, 1290}, {5, 1212}},
                            {1541.0, std::log(2.0) / 14.0,
                             "МНК по ln y: I0 = 1541 ± 20, T = 14.00 ± 0.90"}))},
        ChartCase{"counts_without_a_poisson_fit",
                  countsOf(plottest::decayingPlot("input_ba.txt", 12, 0.05, false))},
        ChartCase{"flat", plotOf({{0, 500}, {1, 500}, {2, 500}}, someLaw)},
        ChartCase{"one_time", plotOf({{10, 20}, {10, 40}, {10, 80}}, someLaw)},
        ChartCase{"single_sample", plotOf({{3, 7}}, someLaw)},
        ChartCase{"exact_decades", plotOf({{0, 10}, {1, 100}, {2, 1000}}, someLaw)},
        ChartCase{"below_one", plotOf({{0, 0.004F}, {5, 0.0021F}, {9, 0.0012F}}, someLaw)},
        ChartCase{"millions", plotOf({{0, 8.5e7F}, {50, 3.1e7F}}, someLaw)},
        ChartCase{"negative_times", plotOf({{-30, 90}, {-10, 60}, {20, 30}}, someLaw)},
        ChartCase{
            "fit_far_off",
            plotOf({{0, 100}, {1, 90}, {2, 80}},
                   {1e9, std::log(2.0) / 0.01, "МНК по ln y: I0 = 1·10⁹, T = 0.0100 ± 0.0010"})},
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

// For tests that build their own plot; the application is held for the same reason as in
// DecayChartLayout.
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
    // A unit vector along the line in pixels. The cross product of it with the offset from a is
    // then the distance from the line: along = (0.6, 0.8) and d = (3, 4.5) give 0.3, over the
    // limit, while d = (3, 4) gives 0.
    const QPointF along = (b - a) / std::hypot(b.x() - a.x(), b.y() - a.y());
    // Besides matching the samples, this keeps an empty chart from passing unnoticed and size() -
    // 1 below from wrapping round.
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

// The labels as UTF-8, in the legend's order; the tests index this list, with the samples at 0 and
// the line fit at 1.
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
                                        "МНК по ln y: I0 = 3200 ± 12, T = 83.000 ± 0.051",
                                        "Пуассон (МП): I0 = 3190.4 ± 4.1, T = 83.50 ± 0.12"}));
    // These indices count the samples' series as 0.
    const auto* leastSquares = qobject_cast<QLineSeries*>(chart.chart().series().at(1));
    const auto* poisson = qobject_cast<QLineSeries*>(chart.chart().series().at(2));
    ASSERT_NE(leastSquares, nullptr);
    ASSERT_NE(poisson, nullptr);
    // Where the two agree both show: the line fit wide beneath, the Poisson law
    // thin and dashed on top, in another colour.
    EXPECT_EQ(leastSquares->pen().style(), Qt::SolidLine);
    EXPECT_EQ(poisson->pen().style(), Qt::DashLine);
    EXPECT_GE(leastSquares->pen().widthF(), 2.5 * poisson->pen().widthF());
    EXPECT_NE(leastSquares->pen().color(), poisson->pen().color());
    // Order in the list decides what covers what, so the wide line must come first or it would
    // hide the dashed one.
    EXPECT_LT(chart.chart().series().indexOf(leastSquares),
              chart.chart().series().indexOf(poisson));
    EXPECT_EQ(poisson->count(), 2);
}

TEST_F(DecayChartTest, WithoutAPoissonFitThereIsNoPoissonLine)
{
    const DecayChart chart(plottest::decayingPlot("input_ba.txt", 25, 0.05, false));
    EXPECT_EQ(legendTexts(chart),
              (std::vector<std::string>{"Измерения (n = 25)",
                                        "МНК по ln y: I0 = 3200 ± 12, T = 83.000 ± 0.051"}));
    // The samples and the line fit; the missing law leaves no empty series behind.
    EXPECT_EQ(chart.chart().series().size(), 2);
}

TEST_F(DecayChartTest, ALawThatCannotBeDrawnHasNoLine)
{
    DecayPlot plot = plottest::decayingPlot("input_ba.txt", 10, 0.05, false);
    // Neither value can be placed on the axis: log10 of zero is not finite, and a rate that is not
    // a number spoils every point of the line.
    plot.leastSquares = {0.0, std::numeric_limits<double>::quiet_NaN(),
                         "МНК по ln y: I0 = 0, T = не определено"};
    const DecayChart chart(plot);
    EXPECT_EQ(legendTexts(chart).at(1), "МНК по ln y: I0 = 0, T = не определено");
    // The series stays in the list with no points, so the legend keeps its entry and the later
    // series keep their indices.
    EXPECT_EQ(qobject_cast<QLineSeries*>(chart.chart().series().at(1))->count(), 0);
    EXPECT_EQ(chart.marks().size(), 10U);
}

// A counting model's plot: counts made by two components over a background,
// seen through a counter with dead time `ratio` (tau / dt), with the model
// that made them as its fit.
DecayPlot modelPlotOf(std::vector<DecayPlot::Law> components, std::optional<double> background,
                      double ratio)
{
    // Supplies the times and the two fitted laws; the intensities are all overwritten below.
    DecayPlot plot = plottest::decayingPlot("silver.txt", 40, 0.0, true, 3000.0, 30.0, 5.0);
    plot.counts = true;
    DecayPlot::CountingModel model;
    model.components = std::move(components);
    model.background = background;
    if (background) {
        char text[64];
        // A background of 40 gives the legend "Фон: B = 40.0 ± 1.7", the text that the case lists
        // expect. The size passed keeps the text within the buffer.
        std::snprintf(text, sizeof text, "Фон: B = %.1f ± 1.7", *background);
        model.backgroundLegend = text;
    }
    // The expected count at time x. It reads the components from model by reference, so it may
    // only be called before model is moved into the plot.
    const auto meanAt = [&](double x) {
        double mu = background.value_or(0.0);
        for (const DecayPlot::Law& c : model.components)
            mu += decayLawAtRate(x, c.i0, c.decayRate);
        // Dead time lowers the count the more, the higher the rate: 2400 with a ratio of 1e-4
        // gives 2400 / 1.24, about 1935.5. A ratio of 0 leaves mu as it is.
        return mu / (1.0 + mu * ratio);
    };
    for (std::size_t k = 0; k < plot.times.size(); ++k) {
        // The samples scatter about the model by a fixed +-1.5 sqrt(m).
        const double m = meanAt(plot.times[k]);
        // Even samples fall below the model and odd ones above: m = 100 gives 85 and 115.
        const double y = std::round(m + (k % 2 ? 1.5 : -1.5) * std::sqrt(m));
        plot.intensities[k] = static_cast<float>(y);
        // Taken from the rounded count, as that is what is plotted: m = 50 gives y = 39 and a
        // residual of about -1.56, not -1.5.
        model.residuals.push_back((y - m) / std::sqrt(m));
    }
    // 101 points from 0 up to and including the last sample's time.
    for (int k = 0; k <= 100; ++k) {
        const double x = plot.times.back() * k / 100.0;
        model.sumTimes.push_back(x);
        model.sum.push_back(meanAt(x));
    }
    // Must come last, since meanAt reads the components from model.
    plot.model = std::move(model);
    return plot;
}

// n numbers the component in its legend text, "A1" and "T1" for "1"; an empty n, for a sole
// component, leaves out the number and the blank before it.
DecayPlot::Law shortLived(const std::string& n)
{
    return {2400.0, std::log(2.0) / 24.6,
            (n.empty() ? "Компонента" : "Компонента " + n) + ": A" + n + " = 2400 ± 35, T" + n
                + " = 24.60 ± 0.80"};
}

// Starts eight times lower than shortLived but overtakes it at about x = 89, so both shape the sum
// within their plot.
DecayPlot::Law longLived(const std::string& n)
{
    return {300.0, std::log(2.0) / 142.0,
            (n.empty() ? "Компонента" : "Компонента " + n) + ": A" + n + " = 300 ± 12, T" + n
                + " = 142.0 ± 9.0"};
}

// The expected legend holds only the model's own entries, in drawing order: components, background
// if there is one, sum.
struct ModelCase {
    const char* name;
    DecayPlot plot;
    std::vector<std::string> legend;  // after the samples' and the laws' entries
};

void PrintTo(const ModelCase& c, std::ostream* os)
{
    *os << c.name;
}

class CountingModelChart : public ::testing::TestWithParam<ModelCase> {
protected:
    OffscreenApplication application_;
};

// After the laws: each component through its own law, the background level,
// the sum through the model's points, each named in the legend with its
// figures; the residual panel the samples' residuals from the model.
TEST_P(CountingModelChart, DrawsEachComponentTheBackgroundAndTheSum)
{
    ASSERT_FALSE(application_.error());
    const DecayPlot& plot = GetParam().plot;
    // Every case comes from modelPlotOf, which sets the model, so it can be dereferenced without a
    // check.
    const DecayPlot::CountingModel& model = *plot.model;
    const DecayChart chart(plot);
    const std::vector<std::string> legend = legendTexts(chart);
    // Needed before begin() + 3, which would be past the end of a shorter list.
    ASSERT_GE(legend.size(), 3U);
    EXPECT_EQ(std::vector<std::string>(legend.begin() + 3, legend.end()), GetParam().legend);
    const auto series = chart.chart().series();
    const int first = 3;  // the samples, the line fit and the Poisson law come first
    // Two components over a background make 3 + 2 + 1 + 1 = 7 series; one component without a
    // background makes 5.
    ASSERT_EQ(series.size(),
              first + static_cast<int>(model.components.size()) + (model.background ? 1 : 0) + 1);
    for (std::size_t k = 0; k < model.components.size(); ++k) {
        // A component is compared with its bare law, without the background and without dead time;
        // those enter only the sum.
        const auto* line = qobject_cast<QLineSeries*>(series.at(first + static_cast<int>(k)));
        ASSERT_NE(line, nullptr);
        ASSERT_EQ(line->count(), 2) << "component " << k;
        for (const QPointF& end : line->points())
            EXPECT_NEAR(end.y(),
                        std::log10(decayLawAtRate(end.x(), model.components[k].i0,
                                                  model.components[k].decayRate)),
                        1e-12)
                << "component " << k;
    }
    if (model.background) {
        auto* level = qobject_cast<QLineSeries*>(
            series.at(first + static_cast<int>(model.components.size())));
        ASSERT_NE(level, nullptr);
        ASSERT_EQ(level->count(), 2);
        EXPECT_NEAR(level->at(0).y(), std::log10(*model.background), 1e-12);
        EXPECT_NEAR(level->at(1).y(), std::log10(*model.background), 1e-12);
        // Inside the intensity axis, so that it shows.
        const QPointF at = chart.chart().mapToPosition(level->at(0), level);
        // The x of the plot area's centre is put in place of the point's own, so only the height
        // of the level is tested, with a pixel to spare.
        EXPECT_TRUE(chart.chart()
                        .plotArea()
                        .adjusted(-1, -1, 1, 1)
                        .contains(QPointF(chart.chart().plotArea().center().x(), at.y())));
    }
    const auto* sum = qobject_cast<QLineSeries*>(series.back());
    ASSERT_NE(sum, nullptr);
    // One point for each of the model's, not two, because a sum of decays is curved on the
    // logarithmic axis.
    ASSERT_EQ(sum->count(), static_cast<int>(model.sum.size()));
    for (int k = 0; k < sum->count(); ++k) {
        EXPECT_NEAR(sum->at(k).x(), model.sumTimes[static_cast<std::size_t>(k)], 1e-12);
        EXPECT_NEAR(sum->at(k).y(), std::log10(model.sum[static_cast<std::size_t>(k)]), 1e-12);
    }
    // Bold and on top of the laws.
    EXPECT_GT(sum->pen().widthF(), qobject_cast<QLineSeries*>(series.at(2))->pen().widthF());

    // Holds only while every count is above zero, as others get no mark; the residuals below are
    // indexed by sample on that ground.
    ASSERT_EQ(chart.residualMarks().size(), plot.times.size());
    QAbstractSeries* residuals = chart.residualChart().series().front();
    for (std::size_t k = 0; k < plot.times.size(); ++k) {
        // The expected residuals are those stored in the model, so the panel must show them and
        // not ones from the Poisson law, which this plot also has.
        const QPointF expected = chart.residualChart().mapToPosition(
            QPointF(plot.times[k], model.residuals[k]), residuals);
        EXPECT_NEAR(chart.residualMarks().centre(k).y(), expected.y(), 1e-6) << "sample " << k;
    }
    const auto axes = chart.residualChart().axes(Qt::Vertical);
    ASSERT_EQ(axes.size(), 1);
    EXPECT_EQ(axes.front()->titleText().toStdString(), "(y − μ)/√μ");
}

INSTANTIATE_TEST_SUITE_P(
    Models, CountingModelChart,
    ::testing::Values(ModelCase{"two_components_over_a_background",
                                modelPlotOf({shortLived("1"), longLived("2")}, 40.0, 0.0),
                                {"Компонента 1: A1 = 2400 ± 35, T1 = 24.60 ± 0.80",
                                 "Компонента 2: A2 = 300 ± 12, T2 = 142.0 ± 9.0",
                                 "Фон: B = 40.0 ± 1.7",
                                 "Модель отсчётов (сумма, как её видит счётчик)"}},
                      ModelCase{"one_component_with_dead_time",
                                modelPlotOf({shortLived("")}, std::nullopt, 1e-4),
                                {"Компонента: A = 2400 ± 35, T = 24.60 ± 0.80",
                                 "Модель отсчётов (сумма, как её видит счётчик)"}},
                      ModelCase{"one_component_over_a_background",
                                modelPlotOf({longLived("")}, 12.0, 0.0),
                                {"Компонента: A = 300 ± 12, T = 142.0 ± 9.0", "Фон: B = 12.0 ± 1.7",
                                 "Модель отсчётов (сумма, как её видит счётчик)"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The title is the plot's, the time axis names the unit where there is one
// (on the residual panel, whose time labels serve both); the legend is the
// laws' own text.
struct TextCase {
    const char* name;
    // Empty when the plot has no unit; the axis title is then the bare word, without a comma.
    std::string unit;
    std::string timeTitle;
    // The same text in every case: the unit goes into the axis title and not into the legend.
    std::string leastSquares;
};

void PrintTo(const TextCase& c, std::ostream* os)
{
    *os << c.name;
}

class DecayChartTexts : public ::testing::TestWithParam<TextCase> {
protected:
    OffscreenApplication application_;
};

TEST_P(DecayChartTexts, NameTheTitleAndTheUnit)
{
    ASSERT_FALSE(application_.error());
    // The angle brackets and the ampersand are there because Qt Charts reads a title as HTML.
    DecayPlot plot = plottest::decayingPlot("Распад <Ba> & фон", 25);
    plot.timeUnit = GetParam().unit;
    const DecayChart chart(plot);
    // Turning the title back into plain text must give the original. An unescaped "<Ba>" would be
    // taken for a tag and vanish.
    EXPECT_EQ(QTextDocumentFragment::fromHtml(chart.chart().title()).toPlainText().toStdString(),
              "Распад <Ba> & фон");
    const auto times = chart.residualChart().axes(Qt::Horizontal);
    ASSERT_EQ(times.size(), 1);
    EXPECT_EQ(times.front()->titleText().toStdString(), GetParam().timeTitle);
    EXPECT_TRUE(times.front()->labelsVisible());
    EXPECT_EQ(legendTexts(chart).at(1), GetParam().leastSquares);
}

INSTANTIATE_TEST_SUITE_P(
    Units, DecayChartTexts,
    ::testing::Values(
        TextCase{"none", "", "Время", "МНК по ln y: I0 = 3200 ± 12, T = 83.000 ± 0.051"},
        TextCase{"minutes", "мин", "Время, мин", "МНК по ln y: I0 = 3200 ± 12, T = 83.000 ± 0.051"},
        TextCase{"seconds", "с", "Время, с", "МНК по ln y: I0 = 3200 ± 12, T = 83.000 ± 0.051"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
