#include "plot/decay_chart.h"

#include <QCategoryAxis>
#include <QChart>
#include <QFont>
#include <QGraphicsLayout>
#include <QLegend>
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

}  // namespace

DecayChart::DecayChart(const DecayPlot& plot)
{
    chart_ = new QChart;
    residualChart_ = new QChart;
    scene_.addItem(chart_);
    scene_.addItem(residualChart_);
    // The title is rich text to Qt Charts; a file name is not.
    chart_->setTitle(QString::fromStdString(plot.title).toHtmlEscaped());
    chart_->setTitleFont(fontOf(22, true));
    for (QChart* c : {chart_, residualChart_}) {
        c->setBackgroundRoundness(0);
        c->setMargins(QMargins(12, 4, 16, 4));
    }

    // Only samples that a logarithmic axis can show are drawn.
    const std::size_t count = std::min(plot.times.size(), plot.intensities.size());
    std::vector<QPointF> samples;
    samples.reserve(count);
    for (std::size_t k = 0; k < count; ++k) {
        const double x = plot.times[k];
        const double y = plot.intensities[k];
        if (std::isfinite(x) && std::isfinite(y) && y > 0.0)
            samples.emplace_back(x, y);
    }
    const qreal radius = markRadius(samples.size());
    // The pad that keeps a mark whole on an axis of some 300 pixels or more.
    const double pad = (radius + 2.0) / 300.0;

    // Each sample's reach on the intensity axis: its bar for counts. A bar
    // that would reach 0 counts for half its sample and runs to the axis' end.
    const auto lowestOf = [&plot](double y) {
        const double low = plot.counts ? y - std::sqrt(y) : y;
        return low > 0.0 ? low : y / 2.0;
    };
    const auto highestOf = [&plot](double y) { return plot.counts ? y + std::sqrt(y) : y; };
    Range times{0.0, 1.0};
    Range intensities{1.0, 10.0};
    if (!samples.empty()) {
        times = {samples.front().x(), samples.front().x()};
        intensities = {lowestOf(samples.front().y()), highestOf(samples.front().y())};
        for (const QPointF& s : samples) {
            times = {std::min(times.low, s.x()), std::max(times.high, s.x())};
            intensities = {std::min(intensities.low, lowestOf(s.y())),
                           std::max(intensities.high, highestOf(s.y()))};
        }
        // The laws count too where they stay near the samples.
        const Range near{intensities.low / 10.0, intensities.high * 10.0};
        for (const DecayPlot::Law* law :
             {&plot.leastSquares, plot.poisson ? &*plot.poisson : nullptr}) {
            if (law == nullptr || !drawable(*law))
                continue;
            for (const double t : {times.low, times.high}) {
                const double y = decayLawAtRate(t, law->i0, law->decayRate);
                if (y >= near.low && y <= near.high)
                    intensities = {std::min(intensities.low, y), std::max(intensities.high, y)};
            }
        }
        // So do the model's components and background level.
        if (plot.model) {
            std::vector<double> levels;
            for (const DecayPlot::Law& component : plot.model->components)
                if (drawable(component))
                    for (const double t : {times.low, times.high})
                        levels.push_back(decayLawAtRate(t, component.i0, component.decayRate));
            if (plot.model->background)
                levels.push_back(*plot.model->background);
            for (const double y : levels)
                if (y >= near.low && y <= near.high)
                    intensities = {std::min(intensities.low, y), std::max(intensities.high, y)};
        }
    }
    scale_ = decayfit::intensityScale(intensities.low, intensities.high, pad);
    const double logLow = std::log10(scale_.low);
    const double logHigh = std::log10(scale_.high);

    const QString timeTitle = plot.timeUnit.empty()
        ? QStringLiteral("Время")
        : QStringLiteral("Время, ") + QString::fromStdString(plot.timeUnit);
    auto* timeAxis = new QValueAxis;
    setLinearAxis(*timeAxis, times, pad / 2.0);
    // The time axis' labels and title are the residual panel's, just below.
    timeAxis->setLabelsVisible(false);
    auto* intensityAxis = new QCategoryAxis;
    intensityAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    // A category's label stands at its end: the first one, at the axis' low
    // end, starts just below it.
    intensityAxis->setStartValue(logLow - 1e-3 * (logHigh - logLow));
    for (const AxisTick& tick : scale_.ticks)
        intensityAxis->append(QString::fromStdString(tick.label), std::log10(tick.value));
    intensityAxis->setRange(logLow, logHigh);
    intensityAxis->setTitleText(QStringLiteral("Интенсивность (логарифмическая шкала)"));
    styleAxis(*timeAxis);
    styleAxis(*intensityAxis);
    chart_->addAxis(timeAxis, Qt::AlignBottom);
    chart_->addAxis(intensityAxis, Qt::AlignLeft);

    // The samples' series stays empty: it names them in the legend and gives
    // the mapping of the axes, while SampleMarks draws them.
    auto* sampleSeries = new QScatterSeries;
    sampleSeries->setName(plot.counts ? QStringLiteral("Отсчёты (n = %1) ± √N").arg(count)
                                      : QStringLiteral("Измерения (n = %1)").arg(count));
    sampleSeries->setMarkerShape(QScatterSeries::MarkerShapeCircle);
    sampleSeries->setMarkerSize(10.0);
    sampleSeries->setColor(sampleColor);
    sampleSeries->setBorderColor(sampleColor);
    chart_->addSeries(sampleSeries);
    sampleSeries->attachAxis(timeAxis);
    sampleSeries->attachAxis(intensityAxis);

    const auto addLaw = [&](const DecayPlot::Law& law, const QPen& pen) {
        auto* line = new QLineSeries;
        line->setName(QString::fromStdString(law.legend));
        line->setPen(pen);
        // Straight on the logarithmic axis: its two ends are the whole law.
        if (drawable(law)) {
            for (const double t : {timeAxis->min(), timeAxis->max()}) {
                const double y = decayLawAtRate(t, law.i0, law.decayRate);
                if (std::isfinite(y) && y > 0.0)
                    line->append(t, std::log10(y));
            }
            if (line->count() < 2)
                line->clear();
        }
        chart_->addSeries(line);
        line->attachAxis(timeAxis);
        line->attachAxis(intensityAxis);
    };
    addLaw(plot.leastSquares,
           QPen(leastSquaresColor, leastSquaresWidth, Qt::SolidLine, Qt::FlatCap));
    if (plot.poisson)
        addLaw(*plot.poisson, QPen(poissonColor, poissonWidth, Qt::DashLine, Qt::FlatCap));

    if (plot.model) {
        const DecayPlot::CountingModel& model = *plot.model;
        const auto addCurve = [&](QLineSeries* curve, const QString& name, const QPen& pen) {
            curve->setName(name);
            curve->setPen(pen);
            chart_->addSeries(curve);
            curve->attachAxis(timeAxis);
            curve->attachAxis(intensityAxis);
        };
        for (std::size_t k = 0; k < model.components.size(); ++k) {
            const DecayPlot::Law& component = model.components[k];
            auto* line = new QLineSeries;
            if (drawable(component))
                for (const double t : {timeAxis->min(), timeAxis->max()}) {
                    const double y = decayLawAtRate(t, component.i0, component.decayRate);
                    if (std::isfinite(y) && y > 0.0)
                        line->append(t, std::log10(y));
                }
            if (line->count() < 2)
                line->clear();
            addCurve(line, QString::fromStdString(component.legend),
                     QPen(componentColors[k % std::size(componentColors)], componentWidth,
                          Qt::DashDotLine, Qt::FlatCap));
        }
        if (model.background) {
            auto* level = new QLineSeries;
            if (*model.background > 0.0 && std::isfinite(*model.background))
                for (const double t : {timeAxis->min(), timeAxis->max()})
                    level->append(t, std::log10(*model.background));
            addCurve(level, QString::fromStdString(model.backgroundLegend),
                     QPen(backgroundColor, componentWidth, Qt::DotLine, Qt::FlatCap));
        }
        auto* sum = new QLineSeries;
        for (std::size_t k = 0; k < std::min(model.sumTimes.size(), model.sum.size()); ++k)
            if (std::isfinite(model.sumTimes[k]) && std::isfinite(model.sum[k])
                && model.sum[k] > 0.0)
                sum->append(model.sumTimes[k], std::log10(model.sum[k]));
        addCurve(sum, QStringLiteral("Модель отсчётов (сумма, как её видит счётчик)"),
                 QPen(modelColor, modelWidth, Qt::SolidLine, Qt::FlatCap));
    }

    QLegend* legend = chart_->legend();
    // A model's curves make too many entries for one row above the chart:
    // then they stand in a column on its right.
    legend->setAlignment(plot.model ? Qt::AlignRight : Qt::AlignTop);
    legend->setMarkerShape(QLegend::MarkerShapeFromSeries);
    legend->setFont(fontOf(15));

    std::vector<SampleMarks::Mark> marks;
    marks.reserve(samples.size());
    for (const QPointF& s : samples) {
        const double at = std::log10(s.y());
        SampleMarks::Mark mark{{s.x(), at}};
        if (plot.counts) {
            const double low = s.y() - std::sqrt(s.y());
            mark.below = low > 0.0 ? at - std::log10(low) : at - logLow;
            mark.above = std::log10(s.y() + std::sqrt(s.y())) - at;
        }
        marks.push_back(mark);
    }
    marks_ = new SampleMarks(std::move(marks), sampleColor, barColor, radius, chart_);
    marks_->setBarLimits(logLow, logHigh);
    // Above the grid and the axes (Qt Charts puts its grid at 2, axes at 3 and
    // series at 4 among the chart's items); above the laws' lines too where
    // each mark shows, below them where thousands would hide the laws.
    marks_->setZValue(samples.size() <= denseSamples ? 4.5 : 3.5);

    // The residuals: normalised by the Poisson law's sqrt(mu) for counts, else
    // ln y less the line fit's ln of the law.
    // A counting model's residuals are its own, from the sum.
    const DecayPlot::Law* law = plot.counts && plot.poisson && drawable(*plot.poisson)
        ? &*plot.poisson
        : &plot.leastSquares;
    const bool fromModel = plot.model.has_value();
    const bool normalised = fromModel || law != &plot.leastSquares;
    std::vector<SampleMarks::Mark> residuals;
    Range spread{-1.0, 1.0};
    const auto addResidual = [&](double x, double r) {
        if (!std::isfinite(r))
            return;
        residuals.push_back({{x, r}});
        spread = {std::min(spread.low, r), std::max(spread.high, r)};
    };
    if (fromModel) {
        const std::vector<double>& r = plot.model->residuals;
        for (std::size_t k = 0; k < std::min(count, r.size()); ++k)
            if (std::isfinite(plot.times[k]) && std::isfinite(plot.intensities[k])
                && plot.intensities[k] > 0.0)
                addResidual(plot.times[k], r[k]);
    } else if (drawable(*law)) {
        for (const QPointF& s : samples) {
            const double mu = decayLawAtRate(s.x(), law->i0, law->decayRate);
            addResidual(s.x(), normalised ? (s.y() - mu) / std::sqrt(mu) : std::log(s.y() / mu));
        }
    }
    const double reach = std::max(-spread.low, spread.high);
    auto* residualTime = new QValueAxis;
    setLinearAxis(*residualTime, times, pad / 2.0);
    residualTime->setTitleText(timeTitle);
    auto* residualAxis = new QValueAxis;
    const double step = niceStep(2.0 * reach);
    const double end = std::ceil(reach * (1.0 + 4.0 * pad) / step) * step;
    residualAxis->setRange(-end, end);
    residualAxis->setTickType(QValueAxis::TicksDynamic);
    residualAxis->setTickAnchor(0.0);
    residualAxis->setTickInterval(step);
    residualAxis->setLabelFormat(QStringLiteral("%g"));
    // μ: the count expected at the sample's time, by the model or the Poisson law
    // (the legend says which).
    residualAxis->setTitleText(fromModel || normalised ? QStringLiteral("(y − μ)/√μ")
                                                       : QStringLiteral("ln y − прямая"));
    styleAxis(*residualTime);
    styleAxis(*residualAxis);
    residualChart_->addAxis(residualTime, Qt::AlignBottom);
    residualChart_->addAxis(residualAxis, Qt::AlignLeft);
    auto* residualSeries = new QScatterSeries;
    residualSeries->setName(fromModel ? QStringLiteral("Остатки от модели отсчётов")
                                : normalised ? QStringLiteral("Остатки от закона Пуассона")
                                             : QStringLiteral("Остатки от прямой МНК"));
    residualChart_->addSeries(residualSeries);
    auto* zero = new QLineSeries;
    zero->setName(QStringLiteral("0"));
    zero->setPen(QPen(QColor(90, 90, 90), 1.2));
    zero->append(residualTime->min(), 0.0);
    zero->append(residualTime->max(), 0.0);
    residualChart_->addSeries(zero);
    for (QXYSeries* s : {static_cast<QXYSeries*>(residualSeries), static_cast<QXYSeries*>(zero)}) {
        s->attachAxis(residualTime);
        s->attachAxis(residualAxis);
    }
    residualChart_->legend()->hide();
    residualMarks_ = new SampleMarks(std::move(residuals), sampleColor, barColor,
                                     std::min(radius, 3.0), residualChart_);
    residualMarks_->setZValue(marks_->zValue());

    // Both plot areas over the same stretch of the width, so that the panel's
    // times stand under the main chart's.
    chart_->setPos(0, 0);
    chart_->resize(QSizeF(size.width(), size.height() - residualHeight));
    residualChart_->setPos(0, size.height() - residualHeight);
    residualChart_->resize(QSizeF(size.width(), residualHeight));
    chart_->layout()->activate();
    residualChart_->layout()->activate();
    // The narrower side of each gets the other's margin, in whole pixels.
    const QRectF main = chart_->plotArea();
    const QRectF panel = residualChart_->plotArea();
    const auto widen = [](QChart& c, qreal left, qreal right) {
        QMargins m = c.margins();
        m.setLeft(m.left() + static_cast<int>(std::lround(left)));
        m.setRight(m.right() + static_cast<int>(std::lround(right)));
        c.setMargins(m);
        c.layout()->activate();
    };
    widen(*chart_, std::max(0.0, panel.left() - main.left()),
          std::max(0.0, main.right() - panel.right()));
    widen(*residualChart_, std::max(0.0, main.left() - panel.left()),
          std::max(0.0, panel.right() - main.right()));

    const auto place = [](SampleMarks& m, QChart& c, QAbstractSeries* series, QValueAxis& x,
                          double yLow, double yHigh) {
        const QPointF low(x.min(), yLow);
        const QPointF high(x.max(), yHigh);
        m.place(low, c.mapToPosition(low, series), high, c.mapToPosition(high, series));
    };
    place(*marks_, *chart_, sampleSeries, *timeAxis, logLow, logHigh);
    place(*residualMarks_, *residualChart_, residualSeries, *residualTime, -end, end);
}

DecayChart::~DecayChart() = default;

void DecayChart::render(QPainter& painter, const QRectF& target)
{
    scene_.render(&painter, target, QRectF(QPointF(0, 0), size), Qt::KeepAspectRatio);
}

}  // namespace decayfit
