#include "fit/output/summary_plot_view.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "fit/output/expected_text.h"
#include "fit/text/measured_text.h"
#include "runtime/shown_text.h"

namespace decayfit {

namespace {

// Robust spread: a file that is far off (seconds for minutes, another
// isotope) must not squeeze the others into a few pixels, so the axis is
// that of the files near the bulk, and the rest are drawn at its edge.
constexpr double robustReach = 5.0;    // medians' absolute deviations, as sigma
constexpr double madToSigma = 1.4826;  // of a normal distribution
constexpr double axisPad = 0.05;       // of the axis's length, each side

struct Span {
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    void take(double v)
    {
        low = std::min(low, v);
        high = std::max(high, v);
    }
    bool empty() const { return !(low <= high); }
};

double median(std::vector<double> values)
{
    const std::size_t middle = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + static_cast<long>(middle), values.end());
    const double upper = values[middle];
    if (values.size() % 2 == 1)
        return upper;
    return (*std::max_element(values.begin(), values.begin() + static_cast<long>(middle)) + upper)
        / 2.0;
}

// The files whose marks set panel k's axis: those within robustReach of the
// median, and of them, with --expect, those within 3 of it in z (a file of
// shifted pairs can have a sigma so large that its z is small); the first
// where the second leaves none, all files where the first does.
std::vector<const SummaryPlot::Mark*> axisMarks(const SummaryPlot::Panel& panel,
                                                const std::vector<SummaryPlot::Row>& rows,
                                                std::size_t k)
{
    std::vector<const SummaryPlot::Mark*> marks;
    std::vector<double> values;
    for (const SummaryPlot::Row& row : rows)
        if (k < row.marks.size() && row.marks[k].value && std::isfinite(*row.marks[k].value)) {
            marks.push_back(&row.marks[k]);
            values.push_back(*row.marks[k].value);
        }
    if (marks.empty())
        return marks;
    const double centre = median(values);
    for (double& v : values)
        v = std::fabs(v - centre);
    const double reach = robustReach * madToSigma * median(values);
    std::vector<const SummaryPlot::Mark*> bulk;
    for (const SummaryPlot::Mark* mark : marks)
        if (std::fabs(*mark->value - centre) <= reach)
            bulk.push_back(mark);
    std::vector<const SummaryPlot::Mark*> near;
    if (panel.expected)
        for (const SummaryPlot::Mark* mark : bulk)
            if (mark->z && std::fabs(*mark->z) <= 3.0)
                near.push_back(mark);
    return !near.empty() ? near : !bulk.empty() ? bulk : marks;
}

// Panel k's axis: the marks that set it, and twice their median sigma on
// either side, so that a typical bar shows whole; a wider bar (a file of a
// few samples) runs to the axis' edge. The expected band is always in view.
void setRange(SummaryPlot::Panel& panel, const std::vector<SummaryPlot::Row>& rows, std::size_t k)
{
    Span span;
    std::vector<double> errors;
    for (const SummaryPlot::Mark* mark : axisMarks(panel, rows, k)) {
        span.take(*mark->value);
        if (mark->error && std::isfinite(*mark->error))
            errors.push_back(*mark->error);
    }
    if (!span.empty() && !errors.empty()) {
        const double reach = 2.0 * median(errors);
        span = {span.low - reach, span.high + reach};
    }
    if (panel.expected) {
        span.take(*panel.expected - panel.expectedError);
        span.take(*panel.expected + panel.expectedError);
    }
    if (span.empty())
        span = {0.0, 1.0};
    if (!(span.high > span.low)) {
        const double half = span.low != 0.0 ? std::fabs(span.low) * 0.01 : 1.0;
        span = {span.low - half, span.high + half};
    }
    const double pad = axisPad * (span.high - span.low);
    panel.low = span.low - pad;
    panel.high = span.high + pad;
}

SummaryPlot::Row rowOf(const BatchFile& file, std::size_t panels)
{
    SummaryPlot::Row row;
    row.label = file.name;
    row.off = file.offExpected();
    row.warned = file.warned();
    // A file whose half-lives are not the ones the panels show has no mark.
    const bool paired = file.halfLives.size() == panels;
    for (std::size_t k = 0; k < panels; ++k) {
        SummaryPlot::Mark& mark = row.marks.emplace_back();
        if (!paired)
            continue;
        mark.value = file.halfLives[k].value;
        mark.error = file.halfLives[k].error;
        mark.valueText = formatMeasured(*mark.value, mark.error);
        if (k < file.expected.size())
            mark.z = file.expected[k].z;
    }
    if (file.expected.empty())
        return row;
    for (std::size_t k = 0; k < row.marks.size(); ++k)
        row.zText += (k == 0 ? "" : "; ") + (row.marks[k].z ? zText(*row.marks[k].z) : "—");
    return row;
}

std::size_t panelCount(const BatchSummary& summary)
{
    if (summary.expected())
        return summary.expected()->values.size();
    std::size_t most = 1;
    for (const BatchFile& file : summary.files())
        most = std::max(most, file.halfLives.size());
    return most;
}

void sortByZ(std::vector<SummaryPlot::Row>& rows)
{
    std::stable_sort(rows.begin(), rows.end(),
                     [](const SummaryPlot::Row& a, const SummaryPlot::Row& b) {
                         const std::optional<double>& x = a.marks[0].z;
                         const std::optional<double>& y = b.marks[0].z;
                         return x && (!y || *x < *y);
                     });
}

std::string subtitleOf(const BatchSummary& summary)
{
    std::string text = "подогнано " + std::to_string(summary.fittedCount()) + " из "
        + std::to_string(summary.files().size());
    if (summary.expected())
        text += "; ожидаемый период: " + expectedValuesText(*summary.expected(), summary.timeUnit())
            + "; |z| > 3: " + std::to_string(summary.offExpected().size());
    return text + "; с предупреждениями: " + std::to_string(summary.warned().size());
}

}  // namespace

SummaryPlot summaryPlotOf(const BatchSummary& summary, SummarySort sort, const std::string& title)
{
    SummaryPlot plot;
    plot.title = title.empty() ? std::string("Периоды полураспада по файлам") : shownText(title);
    plot.subtitle = subtitleOf(summary);
    plot.timeUnit = shownText(summary.timeUnit());
    const std::size_t panels = panelCount(summary);
    for (const BatchFile& file : summary.files()) {
        if (file.fitted())
            plot.rows.push_back(rowOf(file, panels));
        else
            plot.failed.push_back(*file.failure);
    }
    if (sort == SummarySort::z)
        sortByZ(plot.rows);
    for (std::size_t k = 0; k < panels; ++k) {
        SummaryPlot::Panel& panel = plot.panels.emplace_back();
        panel.title = panels > 1 ? "T" + std::to_string(k + 1) : "T";
        if (summary.expected()) {
            panel.expected = summary.expected()->values[k];
            panel.expectedError = summary.expected()->errors[k];
        }
        setRange(panel, plot.rows, k);
    }
    return plot;
}

}  // namespace decayfit
