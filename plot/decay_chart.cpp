#include "plot/decay_chart.h"

#include <QChart>
#include <QFont>
#include <QGraphicsLayout>
#include <QLegend>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QPainter>
#include <QPen>
#include <QScatterSeries>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <string>

#include "fit/decay_model.h"
#include "fit/measured_text.h"
#include "plot/sample_marks.h"

namespace decayfit {

namespace {

const QColor sampleColor(31, 119, 180);
const QColor leastSquaresColor(214, 39, 40);
const QColor poissonColor(20, 20, 20);
constexpr qreal lawWidth = 2.5;

QFont fontOf(int pixels, bool bold = false)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// Large marks for a few samples, small ones where thousands crowd together.
qreal markRadius(std::size_t samples)
{
    return samples <= 100 ? 4.0 : samples <= 2000 ? 3.0 : 2.0;
}

bool drawable(const DecayPlot::Law& law)
{
    return std::isfinite(law.i0) && law.i0 > 0.0 && std::isfinite(law.halfLife)
        && law.halfLife != 0.0;
}

QString legendText(const char* method, const DecayPlot::Law& law)
{
    return QString::fromUtf8(std::string(method) + ": I0 = " + formatValue(law.i0)
                             + ", T = " + formatMeasured(law.halfLife, law.halfLifeError));
}

struct Range {
    double low;
    double high;
};

// The intensity axis runs over whole decades, so that both ends are labelled.
Range decades(double low, double high)
{
    Range r{std::pow(10.0, std::floor(std::log10(low))),
            std::pow(10.0, std::ceil(std::log10(high)))};
    if (!(r.high > r.low))
        r.high = r.low * 10.0;
    return r;
}

}  // namespace

DecayChart::DecayChart(const DecayPlot& plot)
{
    chart_ = new QChart;
    scene_.addItem(chart_);
    // The title is rich text to Qt Charts; a file name is not.
    chart_->setTitle(QString::fromStdString(plot.title).toHtmlEscaped());
    chart_->setTitleFont(fontOf(22, true));
    chart_->setBackgroundRoundness(0);
    chart_->setMargins(QMargins(12, 8, 16, 8));

    // Only samples that a logarithmic axis can show are drawn.
    std::vector<QPointF> samples;
    const std::size_t count = std::min(plot.times.size(), plot.intensities.size());
    samples.reserve(count);
    for (std::size_t k = 0; k < count; ++k) {
        const double x = plot.times[k];
        const double y = plot.intensities[k];
        if (std::isfinite(x) && std::isfinite(y) && y > 0.0)
            samples.emplace_back(x, y);
    }

    Range times{0.0, 1.0};
    Range intensities{1.0, 10.0};
    if (!samples.empty()) {
        times = {samples.front().x(), samples.front().x()};
        intensities = {samples.front().y(), samples.front().y()};
        for (const QPointF& s : samples) {
            times = {std::min(times.low, s.x()), std::max(times.high, s.x())};
            intensities = {std::min(intensities.low, s.y()), std::max(intensities.high, s.y())};
        }
        // The laws count too where they stay near the samples.
        const Range near{intensities.low / 10.0, intensities.high * 10.0};
        for (const DecayPlot::Law* law :
             {&plot.leastSquares, plot.poisson ? &*plot.poisson : nullptr}) {
            if (law == nullptr || !drawable(*law))
                continue;
            for (const double t : {times.low, times.high}) {
                const double y = decayLaw(t, law->i0, law->halfLife);
                if (y >= near.low && y <= near.high)
                    intensities = {std::min(intensities.low, y), std::max(intensities.high, y)};
            }
        }
        if (times.high == times.low)
            times = {times.low - 1.0, times.high + 1.0};
    }
    const Range yRange = decades(intensities.low, intensities.high);

    auto* timeAxis = new QValueAxis;
    timeAxis->setRange(times.low, times.high);
    timeAxis->applyNiceNumbers();
    timeAxis->setLabelFormat(QStringLiteral("%g"));
    timeAxis->setTitleText(QStringLiteral("Время x"));
    auto* intensityAxis = new QLogValueAxis;
    intensityAxis->setBase(10.0);
    intensityAxis->setRange(yRange.low, yRange.high);
    intensityAxis->setLabelFormat(QStringLiteral("%g"));
    intensityAxis->setMinorTickCount(8);
    intensityAxis->setTitleText(QStringLiteral("Интенсивность y (логарифмическая шкала)"));
    for (QAbstractAxis* axis :
         {static_cast<QAbstractAxis*>(timeAxis), static_cast<QAbstractAxis*>(intensityAxis)}) {
        axis->setTitleFont(fontOf(16));
        axis->setLabelsFont(fontOf(14));
    }
    chart_->addAxis(timeAxis, Qt::AlignBottom);
    chart_->addAxis(intensityAxis, Qt::AlignLeft);

    // The samples' series stays empty: it names them in the legend and gives
    // the mapping of the axes, while SampleMarks draws them.
    auto* sampleSeries = new QScatterSeries;
    sampleSeries->setName(QStringLiteral("Измерения (n = %1)").arg(count));
    sampleSeries->setMarkerShape(QScatterSeries::MarkerShapeCircle);
    sampleSeries->setMarkerSize(10.0);
    sampleSeries->setColor(sampleColor);
    sampleSeries->setBorderColor(sampleColor);
    chart_->addSeries(sampleSeries);
    sampleSeries->attachAxis(timeAxis);
    sampleSeries->attachAxis(intensityAxis);

    const auto addLaw = [&](const DecayPlot::Law& law, const char* method, const QColor& color,
                            Qt::PenStyle style) {
        auto* line = new QLineSeries;
        line->setName(legendText(method, law));
        QPen pen(color, lawWidth, style);
        pen.setCapStyle(Qt::FlatCap);
        line->setPen(pen);
        // Straight on the logarithmic axis: its two ends are the whole law.
        if (drawable(law)) {
            for (const double t : {timeAxis->min(), timeAxis->max()}) {
                const double y = decayLaw(t, law.i0, law.halfLife);
                if (std::isfinite(y) && y > 0.0)
                    line->append(t, y);
            }
            if (line->count() < 2)
                line->clear();
        }
        chart_->addSeries(line);
        line->attachAxis(timeAxis);
        line->attachAxis(intensityAxis);
    };
    addLaw(plot.leastSquares, "МНК по ln y", leastSquaresColor, Qt::SolidLine);
    if (plot.poisson)
        addLaw(*plot.poisson, "Пуассон (МП)", poissonColor, Qt::DashLine);

    QLegend* legend = chart_->legend();
    legend->setAlignment(Qt::AlignBottom);
    legend->setMarkerShape(QLegend::MarkerShapeFromSeries);
    legend->setFont(fontOf(15));

    marks_ = new SampleMarks(samples, sampleColor, markRadius(samples.size()), chart_);
    // Above the grid and the axes, below the laws' lines (Qt Charts puts its
    // grid at 2, axes at 3 and series at 4 among the chart's items).
    marks_->setZValue(3.5);
    chart_->resize(size);
    chart_->layout()->activate();
    const QPointF low(timeAxis->min(), intensityAxis->min());
    const QPointF high(timeAxis->max(), intensityAxis->max());
    marks_->place(low, chart_->mapToPosition(low, sampleSeries), high,
                  chart_->mapToPosition(high, sampleSeries));
}

DecayChart::~DecayChart() = default;

void DecayChart::render(QPainter& painter, const QRectF& target)
{
    scene_.render(&painter, target, QRectF(QPointF(0, 0), size), Qt::KeepAspectRatio);
}

}  // namespace decayfit
