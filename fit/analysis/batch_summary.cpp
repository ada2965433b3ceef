/*
 * Condenses each file's analysis into a small entry and answers the questions about the batch from
 * those entries alone. The queries work their answer out anew at each call, so they reflect the
 * files added so far. The lists they return point into files_, which another add() may reallocate:
 * gather the whole batch first, then ask. A file judged off the expected value is also kept out of
 * the class means.
 */
#include "fit/analysis/batch_summary.h"

#include <algorithm>
#include <cmath>

namespace decayfit {

std::optional<double> BatchFile::worstZ() const
{
    std::optional<double> worst;
    // Compared by size but returned with its sign: 1.5 and -2.0 give -2.0. Of equals the first
    // stays.
    for (const ExpectedDeviation& d : expected)
        if (d.z && (!worst || std::fabs(*d.z) > std::fabs(*worst)))
            worst = d.z;
    return worst;
}

bool BatchFile::offExpected() const
{
    const std::optional<double> z = worstZ();
    // Strictly beyond the limit: a z of exactly 3.0 is not off, nor is a file without any z.
    return z && std::fabs(*z) > offExpectedZ;
}

BatchSummary::BatchSummary(const AnalysisOptions& options)
    : expected_(options.expected), timeUnit_(options.timeUnit)
{}

void BatchSummary::add(const FileAnalysis& file, std::optional<std::string> failure)
{
    BatchFile& entry = files_.emplace_back();
    entry.name = shownFileName(file.name);
    entry.position = files_.size() - 1;
    // The analysis's own error takes the place of whatever message the caller passed.
    if (file.error)
        failure = file.error->text();
    entry.failure = std::move(failure);
    // Copied before the early return, so that a failed file still appears among the warned ones.
    for (const FileWarning& warning : file.warnings)
        entry.warnings.push_back(warning.kind);
    if (entry.failure || !file.quote)
        return;
    entry.halfLives = file.quote->halfLives;
    entry.quoteWarnings = file.quote->warnings;
    entry.expected = file.expected;
}

std::size_t BatchSummary::fittedCount() const
{
    return static_cast<std::size_t>(
        std::count_if(files_.begin(), files_.end(), [](const BatchFile& f) { return f.fitted(); }));
}

namespace {

template <class Keep>
std::vector<const BatchFile*> filesWhere(const std::vector<BatchFile>& files, Keep keep)
{
    std::vector<const BatchFile*> kept;
    for (const BatchFile& file : files)
        if (keep(file))
            kept.push_back(&file);
    return kept;
}

}  // namespace

std::vector<const BatchFile*> BatchSummary::failed() const
{
    return filesWhere(files_, [](const BatchFile& f) { return !f.fitted(); });
}

std::vector<const BatchFile*> BatchSummary::offExpected() const
{
    std::vector<const BatchFile*> off =
        filesWhere(files_, [](const BatchFile& f) { return f.offExpected(); });
    // Files equally far off keep their argument order. worstZ() can be read unchecked because the
    // filter above kept only files that have one.
    std::stable_sort(off.begin(), off.end(), [](const BatchFile* a, const BatchFile* b) {
        return std::fabs(*a->worstZ()) > std::fabs(*b->worstZ());
    });
    return off;
}

std::vector<const BatchFile*> BatchSummary::withoutZ() const
{
    if (!expected_)
        return {};
    // One missing z of two is enough to list a file.
    return filesWhere(files_, [](const BatchFile& f) {
        return f.fitted()
            && std::any_of(f.expected.begin(), f.expected.end(),
                           [](const ExpectedDeviation& d) { return !d.z; });
    });
}

std::vector<const BatchFile*> BatchSummary::warned() const
{
    return filesWhere(files_, [](const BatchFile& f) { return f.warned(); });
}

std::vector<ClassMean> BatchSummary::classMeans() const
{
    std::vector<ClassMean> means;
    if (!expected_)
        return means;
    for (std::size_t k = 0; k < expected_->values.size(); ++k) {
        std::vector<double> values;
        std::vector<double> errors;
        for (const BatchFile& file : files_) {
            // A file off in one half-life is left out of the means of both. deviationsOf() sets z
            // only where the quote has that half-life and its error, so both can be read once z is
            // there. An error of 0 may still have a z, thanks to S, but is skipped here; the
            // negated test skips NaN too.
            if (file.offExpected() || k >= file.expected.size() || !file.expected[k].z
                || !(*file.halfLives[k].error > 0.0))
                continue;
            values.push_back(file.halfLives[k].value);
            errors.push_back(*file.halfLives[k].error);
        }
        // Appended even when no mean comes of it, so that entry k always belongs to expected value
        // k.
        ClassMean& mean = means.emplace_back();
        mean.mean = weightedMean(values, errors);
        if (!mean.mean)
            continue;
        // A mean of 13.3 with error 0.3 against 13.1 with S 0.4 has a spread of 0.5 and z = 0.4.
        const double spread = std::hypot(mean.mean->error, expected_->errors[k]);
        if (spread > 0.0)
            mean.z = (mean.mean->mean - expected_->values[k]) / spread;
    }
    return means;
}

}  // namespace decayfit
