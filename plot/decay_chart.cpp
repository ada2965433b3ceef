#include "plot/decay_chart.h"

#include <QCategoryAxis>
#include <QChart>
#include <QFont>
#include <QFontMetricsF>
#include <QGraphicsLayout>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPainter>
#include <QPen>
#include <QScatterSeries>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>

#include "fit/numerics/decay_model.h"
#include "plot/sample_marks.h"

namespace decayfit {

namespace {

const QColor sampleColor(31, 119, 180);
const QColor barColor(120, 160, 200);
// The line fit wide and light beneath, the Poisson law thin, dark and dashed
// on top: where the two agree both stay visible.
const QColor leastSquaresColor(244, 160, 150);
const QColor poissonColor(20, 20, 20);
constexpr qreal leastSquaresWidth = 7.0;
constexpr qreal poissonWidth = 1.8;
// The counting model's curves: its sum bold in a colour of its own on top of
// the laws, the components and the background thin beneath it.
const QColor modelColor(0, 130, 90);
const QColor componentColors[] = {QColor(150, 80, 190), QColor(230, 130, 20)};
const QColor backgroundColor(110, 110, 110);
constexpr qreal modelWidth = 2.6;
constexpr qreal componentWidth = 1.6;
constexpr int residualHeight = 230;

QFont fontOf(int pixels, bool bold = false)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// Samples from which on they crowd together.
constexpr std::size_t denseSamples = 2000;

// Large marks for a few samples, small ones where thousands crowd together.
qreal markRadius(std::size_t samples)
{
    return samples <= 100 ? 4.0 : samples <= denseSamples ? 3.0 : 2.0;
}

bool drawable(const DecayPlot::Law& law)
{
    return std::isfinite(law.i0) && law.i0 > 0.0 && std::isfinite(law.decayRate)
        && law.decayRate != 0.0;
}

struct Range {
    double low;
    double high;
};

void include(Range& range, double value)
{
    range = {std::min(range.low, value), std::max(range.high, value)};
}

// A step of 1, 2 or 5 times a power of ten that cuts `span` into about five.
double niceStep(double span)
{
    const double raw = span / 5.0;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double m : {1.0, 2.0, 5.0})
        if (m * power >= raw)
            return m * power;
    return 10.0 * power;
}

// A linear axis over `r` widened by `pad` of its length on each side (so that
// no mark at an end is cut), its ticks at multiples of a 1-2-5 step.
void setLinearAxis(QValueAxis& axis, Range r, double pad)
{
    if (!(r.high > r.low))
        r = {r.low - 1.0, r.high + 1.0};
    const double widen = pad * (r.high - r.low);
    axis.setRange(r.low - widen, r.high + widen);
    axis.setTickType(QValueAxis::TicksDynamic);
    axis.setTickAnchor(0.0);
    axis.setTickInterval(niceStep(r.high - r.low));
    axis.setLabelFormat(QStringLiteral("%g"));
}

void styleAxis(QAbstractAxis& axis)
{
    axis.setTitleFont(fontOf(16));
    axis.setLabelsFont(fontOf(14));
}

// The samples that a logarithmic axis can show, in order, and the size of
// their marks.
struct ShownSamples {
    std::vector<QPointF> points;
    std::size_t given = 0;  // the samples of the plot, shown or not
    qreal radius = 0.0;
    double pad = 0.0;  // of an axis' length, on each side
};

ShownSamples shownSamples(const DecayPlot& plot)
{
    ShownSamples shown;
    shown.given = std::min(plot.times.size(), plot.intensities.size());
    shown.points.reserve(shown.given);
    for (std::size_t k = 0; k < shown.given; ++k) {
        const double x = plot.times[k];
        const double y = plot.intensities[k];
        if (std::isfinite(x) && std::isfinite(y) && y > 0.0)
            shown.points.emplace_back(x, y);
    }
    shown.radius = markRadius(shown.points.size());
    // The pad that keeps a mark whole on an axis of some 300 pixels or more.
    shown.pad = (shown.radius + 2.0) / 300.0;
    return shown;
}

// What the axes must reach over: the samples' times and intensities.
struct Extent {
    Range times{0.0, 1.0};
    Range intensities{1.0, 10.0};
};

// A sample's reach on the intensity axis: its bar for counts. A bar that
// would reach 0 counts for half its sample and runs to the axis' end.
Range reachOf(double y, bool counts)
{
    const double low = counts ? y - std::sqrt(y) : y;
    return {low > 0.0 ? low : y / 2.0, counts ? y + std::sqrt(y) : y};
}

// The values of the laws, a model's components and its background level at
// the ends of `times`.
std::vector<double> curveLevels(const DecayPlot& plot, Range times)
{
    std::vector<const DecayPlot::Law*> laws{&plot.leastSquares};
    if (plot.poisson)
        laws.push_back(&*plot.poisson);
    if (plot.model)
        for (const DecayPlot::Law& component : plot.model->components)
            laws.push_back(&component);
    std::vector<double> levels;
    for (const DecayPlot::Law* law : laws)
        if (drawable(*law))
            for (const double t : {times.low, times.high})
                levels.push_back(decayLawAtRate(t, law->i0, law->decayRate));
    if (plot.model && plot.model->background)
        levels.push_back(*plot.model->background);
    return levels;
}

Extent extentOf(const DecayPlot& plot, const std::vector<QPointF>& samples)
{
    Extent extent;
    if (samples.empty())
        return extent;
    extent.times = {samples.front().x(), samples.front().x()};
    extent.intensities = reachOf(samples.front().y(), plot.counts);
    for (const QPointF& s : samples) {
        include(extent.times, s.x());
        const Range reach = reachOf(s.y(), plot.counts);
        include(extent.intensities, reach.low);
        include(extent.intensities, reach.high);
    }
    // The curves count too where they stay near the samples.
    const Range near{extent.intensities.low / 10.0, extent.intensities.high * 10.0};
    for (const double y : curveLevels(plot, extent.times))
        if (y >= near.low && y <= near.high)
            include(extent.intensities, y);
    return extent;
}

QChart* addChart(QGraphicsScene& scene)
{
    auto* chart = new QChart;
    scene.addItem(chart);
    chart->setBackgroundRoundness(0);
    chart->setMargins(QMargins(12, 4, 16, 4));
    return chart;
}

// The axes of the main chart, which each of its series is attached to.
struct MainAxes {
    QValueAxis* time;
    QCategoryAxis* intensity;
};

MainAxes addMainAxes(QChart& chart, Range times, const IntensityScale& scale, double pad)
{
    const double logLow = std::log10(scale.low);
    const double logHigh = std::log10(scale.high);
    auto* timeAxis = new QValueAxis;
    setLinearAxis(*timeAxis, times, pad / 2.0);
    // The time axis' labels and title are the residual panel's, just below.
    timeAxis->setLabelsVisible(false);
    auto* intensityAxis = new QCategoryAxis;
    intensityAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    // A category's label stands at its end: the first one, at the axis' low
    // end, starts just below it.
    intensityAxis->setStartValue(logLow - 1e-3 * (logHigh - logLow));
    for (const AxisTick& tick : scale.ticks)
        intensityAxis->append(QString::fromStdString(tick.label), std::log10(tick.value));
    intensityAxis->setRange(logLow, logHigh);
    intensityAxis->setTitleText(QStringLiteral("Интенсивность (логарифмическая шкала)"));
    styleAxis(*timeAxis);
    styleAxis(*intensityAxis);
    chart.addAxis(timeAxis, Qt::AlignBottom);
    chart.addAxis(intensityAxis, Qt::AlignLeft);
    return {timeAxis, intensityAxis};
}

void addSeries(QChart& chart, const MainAxes& axes, QXYSeries* series)
{
    chart.addSeries(series);
    series->attachAxis(axes.time);
    series->attachAxis(axes.intensity);
}

void addLine(QChart& chart, const MainAxes& axes, QLineSeries* line, const QString& name,
             const QPen& pen)
{
    line->setName(name);
    line->setPen(pen);
    addSeries(chart, axes, line);
}

// The samples' series stays empty: it names them in the legend and gives
// the mapping of the axes, while SampleMarks draws them.
QScatterSeries* addSampleSeries(QChart& chart, const MainAxes& axes, const DecayPlot& plot,
                                std::size_t given)
{
    auto* series = new QScatterSeries;
    series->setName(plot.counts ? QStringLiteral("Отсчёты (n = %1) ± √N").arg(given)
                                : QStringLiteral("Измерения (n = %1)").arg(given));
    series->setMarkerShape(QScatterSeries::MarkerShapeCircle);
    series->setMarkerSize(10.0);
    series->setColor(sampleColor);
    series->setBorderColor(sampleColor);
    addSeries(chart, axes, series);
    return series;
}

// A curve that is straight on the logarithmic axis, from its values at the
// time axis' two ends; empty where either end cannot be drawn.
QLineSeries* straightLine(const QValueAxis& time, double atMin, double atMax)
{
    auto* line = new QLineSeries;
    const auto shown = [](double y) { return std::isfinite(y) && y > 0.0; };
    if (shown(atMin) && shown(atMax)) {
        line->append(time.min(), std::log10(atMin));
        line->append(time.max(), std::log10(atMax));
    }
    return line;
}

// A law as a line: its two ends are the whole law.
QLineSeries* lawLine(const DecayPlot::Law& law, const QValueAxis& time)
{
    if (!drawable(law))
        return new QLineSeries;
    return straightLine(time, decayLawAtRate(time.min(), law.i0, law.decayRate),
                        decayLawAtRate(time.max(), law.i0, law.decayRate));
}

void addLaw(QChart& chart, const MainAxes& axes, const DecayPlot::Law& law, const QPen& pen)
{
    addLine(chart, axes, lawLine(law, *axes.time), QString::fromStdString(law.legend), pen);
}

void addLaws(QChart& chart, const MainAxes& axes, const DecayPlot& plot)
{
    addLaw(chart, axes, plot.leastSquares,
           QPen(leastSquaresColor, leastSquaresWidth, Qt::SolidLine, Qt::FlatCap));
    if (plot.poisson)
        addLaw(chart, axes, *plot.poisson,
               QPen(poissonColor, poissonWidth, Qt::DashLine, Qt::FlatCap));
}

QLineSeries* sumLine(const DecayPlot::CountingModel& model)
{
    auto* sum = new QLineSeries;
    for (std::size_t k = 0; k < std::min(model.sumTimes.size(), model.sum.size()); ++k)
        if (std::isfinite(model.sumTimes[k]) && std::isfinite(model.sum[k]) && model.sum[k] > 0.0)
            sum->append(model.sumTimes[k], std::log10(model.sum[k]));
    return sum;
}

// Each component of a counting model, its background level and its sum.
void addCountingModel(QChart& chart, const MainAxes& axes, const DecayPlot::CountingModel& model)
{
    for (std::size_t k = 0; k < model.components.size(); ++k)
        addLaw(chart, axes, model.components[k],
               QPen(componentColors[k % std::size(componentColors)], componentWidth,
                    Qt::DashDotLine, Qt::FlatCap));
    if (model.background)
        addLine(chart, axes, straightLine(*axes.time, *model.background, *model.background),
                QString::fromStdString(model.backgroundLegend),
                QPen(backgroundColor, componentWidth, Qt::DotLine, Qt::FlatCap));
    addLine(chart, axes, sumLine(model),
            QStringLiteral("Модель отсчётов (сумма, как её видит счётчик)"),
            QPen(modelColor, modelWidth, Qt::SolidLine, Qt::FlatCap));
}

void styleLegend(QLegend& legend, bool withModel)
{
    // A model's curves make too many entries for one row above the chart:
    // then they stand in a column on its right.
    legend.setAlignment(withModel ? Qt::AlignRight : Qt::AlignTop);
    legend.setMarkerShape(QLegend::MarkerShapeFromSeries);
    legend.setFont(fontOf(15));
    if (!withModel)
        return;
    // The column's width is its entries' as they were first laid out, before
    // the font was set: it is given here, so that no entry is cut short.
    const QFontMetricsF metrics(legend.font());
    qreal widest = 0.0;
    for (const QLegendMarker* marker : legend.markers())
        widest = std::max(widest, metrics.horizontalAdvance(marker->label()));
    legend.setMinimumWidth(widest + 3.0 * metrics.height());
}

// The samples' marks, with their bars for counts, on the logarithmic axis
// from `logLow` to `logHigh`.
SampleMarks* addSampleMarks(QChart& chart, const ShownSamples& shown, bool counts, double logLow,
                            double logHigh)
{
    std::vector<SampleMarks::Mark> marks;
    marks.reserve(shown.points.size());
    for (const QPointF& s : shown.points) {
        const double at = std::log10(s.y());
        SampleMarks::Mark mark{{s.x(), at}};
        if (counts) {
            const double low = s.y() - std::sqrt(s.y());
            mark.below = low > 0.0 ? at - std::log10(low) : at - logLow;
            mark.above = std::log10(s.y() + std::sqrt(s.y())) - at;
        }
        marks.push_back(mark);
    }
    auto* item = new SampleMarks(std::move(marks), sampleColor, barColor, shown.radius, &chart);
    item->setBarLimits(logLow, logHigh);
    // Above the grid and the axes (Qt Charts puts its grid at 2, axes at 3 and
    // series at 4 among the chart's items); above the laws' lines too where
    // each mark shows, below them where thousands would hide the laws.
    item->setZValue(shown.points.size() <= denseSamples ? 4.5 : 3.5);
    return item;
}

// What the residuals are taken from: a counting model's own, from its sum;
// for counts the Poisson law, normalised by its sqrt(mu); else ln y less the
// line fit's ln of the law.
enum class ResidualBase { countingModel, poissonLaw, leastSquaresLine };

ResidualBase residualBaseOf(const DecayPlot& plot)
{
    if (plot.model)
        return ResidualBase::countingModel;
    if (plot.counts && plot.poisson && drawable(*plot.poisson))
        return ResidualBase::poissonLaw;
    return ResidualBase::leastSquaresLine;
}

struct Residuals {
    ResidualBase base;
    std::vector<SampleMarks::Mark> marks;
    Range spread{-1.0, 1.0};  // of the residuals, and at least -1 to 1
};

Residuals residualsOf(const DecayPlot& plot, const ShownSamples& shown)
{
    Residuals residuals{residualBaseOf(plot), {}, {-1.0, 1.0}};
    const auto add = [&residuals](double x, double r) {
        if (!std::isfinite(r))
            return;
        residuals.marks.push_back({{x, r}});
        include(residuals.spread, r);
    };
    if (residuals.base == ResidualBase::countingModel) {
        const std::vector<double>& r = plot.model->residuals;
        for (std::size_t k = 0; k < std::min(shown.given, r.size()); ++k)
            if (std::isfinite(plot.times[k]) && std::isfinite(plot.intensities[k])
                && plot.intensities[k] > 0.0)
                add(plot.times[k], r[k]);
        return residuals;
    }
    const bool poisson = residuals.base == ResidualBase::poissonLaw;
    const DecayPlot::Law& law = poisson ? *plot.poisson : plot.leastSquares;
    if (drawable(law))
        for (const QPointF& s : shown.points) {
            const double mu = decayLawAtRate(s.x(), law.i0, law.decayRate);
            add(s.x(), poisson ? (s.y() - mu) / std::sqrt(mu) : std::log(s.y() / mu));
        }
    return residuals;
}

// The residual axis, symmetric about 0 and at a 1-2-5 step; returns its end.
double setResidualAxis(QValueAxis& axis, Range spread, double pad, ResidualBase base)
{
    const double reach = std::max(-spread.low, spread.high);
    const double step = niceStep(2.0 * reach);
    const double end = std::ceil(reach * (1.0 + 4.0 * pad) / step) * step;
    axis.setRange(-end, end);
    axis.setTickType(QValueAxis::TicksDynamic);
    axis.setTickAnchor(0.0);
    axis.setTickInterval(step);
    axis.setLabelFormat(QStringLiteral("%g"));
    // μ: the count expected at the sample's time, by the model or the Poisson law
    // (the legend says which).
    axis.setTitleText(base == ResidualBase::leastSquaresLine ? QStringLiteral("ln y − прямая")
                                                             : QStringLiteral("(y − μ)/√μ"));
    return end;
}

// The panel below the main chart: the residuals' axes, their series and the
// zero line.
struct ResidualPanel {
    QValueAxis* time;
    QScatterSeries* series;
    double end;  // the residual axis runs from -end to end
};

ResidualPanel addResidualPanel(QChart& chart, const Residuals& residuals, Range times, double pad,
                               const std::string& timeUnit)
{
    auto* time = new QValueAxis;
    setLinearAxis(*time, times, pad / 2.0);
    time->setTitleText(timeUnit.empty()
                           ? QStringLiteral("Время")
                           : QStringLiteral("Время, ") + QString::fromStdString(timeUnit));
    auto* axis = new QValueAxis;
    const double end = setResidualAxis(*axis, residuals.spread, pad, residuals.base);
    styleAxis(*time);
    styleAxis(*axis);
    chart.addAxis(time, Qt::AlignBottom);
    chart.addAxis(axis, Qt::AlignLeft);
    auto* series = new QScatterSeries;
    series->setName(residuals.base == ResidualBase::countingModel
                        ? QStringLiteral("Остатки от модели отсчётов")
                        : residuals.base == ResidualBase::poissonLaw
                        ? QStringLiteral("Остатки от закона Пуассона")
                        : QStringLiteral("Остатки от прямой МНК"));
    chart.addSeries(series);
    auto* zero = new QLineSeries;
    zero->setName(QStringLiteral("0"));
    zero->setPen(QPen(QColor(90, 90, 90), 1.2));
    zero->append(time->min(), 0.0);
    zero->append(time->max(), 0.0);
    chart.addSeries(zero);
    for (QXYSeries* s : {static_cast<QXYSeries*>(series), static_cast<QXYSeries*>(zero)}) {
        s->attachAxis(time);
        s->attachAxis(axis);
    }
    chart.legend()->hide();
    return {time, series, end};
}

// The main chart above the residual panel, both plot areas over the same
// stretch of the width, so that the panel's times stand under the main
// chart's: the narrower side of each gets the other's margin, in whole pixels.
void layOut(QChart& main, QChart& panel, QSize size)
{
    main.setPos(0, 0);
    main.resize(QSizeF(size.width(), size.height() - residualHeight));
    panel.setPos(0, size.height() - residualHeight);
    panel.resize(QSizeF(size.width(), residualHeight));
    main.layout()->activate();
    panel.layout()->activate();
    const QRectF mainArea = main.plotArea();
    const QRectF panelArea = panel.plotArea();
    const auto widen = [](QChart& c, qreal left, qreal right) {
        QMargins m = c.margins();
        m.setLeft(m.left() + static_cast<int>(std::lround(left)));
        m.setRight(m.right() + static_cast<int>(std::lround(right)));
        c.setMargins(m);
        c.layout()->activate();
    };
    widen(main, std::max(0.0, panelArea.left() - mainArea.left()),
          std::max(0.0, mainArea.right() - panelArea.right()));
    widen(panel, std::max(0.0, mainArea.left() - panelArea.left()),
          std::max(0.0, panelArea.right() - mainArea.right()));
}

// Puts the marks where the chart maps the corners of the time axis' range
// from `yLow` to `yHigh`.
void placeMarks(SampleMarks& marks, QChart& chart, QAbstractSeries* series, const QValueAxis& time,
                double yLow, double yHigh)
{
    const QPointF low(time.min(), yLow);
    const QPointF high(time.max(), yHigh);
    marks.place(low, chart.mapToPosition(low, series), high, chart.mapToPosition(high, series));
}

}  // namespace

DecayChart::DecayChart(const DecayPlot& plot)
{
    chart_ = addChart(scene_);
    residualChart_ = addChart(scene_);
    // The title is rich text to Qt Charts; a file name is not.
    chart_->setTitle(QString::fromStdString(plot.title).toHtmlEscaped());
    chart_->setTitleFont(fontOf(22, true));

    const ShownSamples shown = shownSamples(plot);
    const Extent extent = extentOf(plot, shown.points);
    scale_ = decayfit::intensityScale(extent.intensities.low, extent.intensities.high, shown.pad);
    const double logLow = std::log10(scale_.low);
    const double logHigh = std::log10(scale_.high);
    const MainAxes axes = addMainAxes(*chart_, extent.times, scale_, shown.pad);
    QScatterSeries* sampleSeries = addSampleSeries(*chart_, axes, plot, shown.given);
    addLaws(*chart_, axes, plot);
    if (plot.model)
        addCountingModel(*chart_, axes, *plot.model);
    styleLegend(*chart_->legend(), plot.model.has_value());
    marks_ = addSampleMarks(*chart_, shown, plot.counts, logLow, logHigh);

    Residuals residuals = residualsOf(plot, shown);
    const ResidualPanel panel =
        addResidualPanel(*residualChart_, residuals, extent.times, shown.pad, plot.timeUnit);
    residualMarks_ = new SampleMarks(std::move(residuals.marks), sampleColor, barColor,
                                     std::min(shown.radius, 3.0), residualChart_);
    residualMarks_->setZValue(marks_->zValue());

    layOut(*chart_, *residualChart_, size);
    placeMarks(*marks_, *chart_, sampleSeries, *axes.time, logLow, logHigh);
    placeMarks(*residualMarks_, *residualChart_, panel.series, *panel.time, -panel.end, panel.end);
}

DecayChart::~DecayChart() = default;

void DecayChart::render(QPainter& painter, const QRectF& target)
{
    scene_.render(&painter, target, QRectF(QPointF(0, 0), size), Qt::KeepAspectRatio);
}

}  // namespace decayfit
