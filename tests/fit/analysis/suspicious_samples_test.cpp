// Samples a law fits but that are most likely not what was measured: the
// rules on small files, and their thresholds on generated lab files, none of
// which may be warned of while each file spoiled as students spoil them is.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "fit/analysis/file_analysis.h"

namespace decayfit {
namespace {

std::vector<WarningKind> kindsOf(const FileAnalysis& file)
{
    std::vector<WarningKind> kinds;
    for (const FileWarning& warning : file.warnings)
        kinds.push_back(warning.kind);
    return kinds;
}

const FileWarning* warningOf(const FileAnalysis& file, WarningKind kind)
{
    for (const FileWarning& warning : file.warnings)
        if (warning.kind == kind)
            return &warning;
    return nullptr;
}

TEST(SuspiciousSamples, TimesGoingBackAreNamedSwappedColumnsSaidSo)
{
    const struct {
        const char* name;
        const char* text;
        const char* says;  // nullptr: no warning of the times
    } cases[] = {
        {"in_order", "4\n0,1000\n10,700\n20,500\n30,350\n", nullptr},
        {"a_time_twice", "4\n0,1000\n10,700\n10,690\n20,500\n", nullptr},
        {"two_pairs_exchanged", "5\n0,1000\n20,500\n10,700\n30,350\n40,250\n",
         "время идёт назад у отсчётов № 3 (меньше, чем у предыдущего)"},
        {"columns_swapped", "5\n1000,1\n700,2\n500,3\n350,4\n250,5\n",
         "почти везде (в 100 % случаев): похоже, столбцы перепутаны местами"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FileAnalysis file = analyseSampleText("a.txt", c.text, {});
        ASSERT_TRUE(file.fitted()) << file.error->text();
        const FileWarning* times = warningOf(file, WarningKind::timesNotIncreasing);
        if (!c.says) {
            EXPECT_EQ(times, nullptr) << times->text;
            continue;
        }
        ASSERT_NE(times, nullptr);
        EXPECT_NE(times->text.find(c.says), std::string::npos) << times->text;
        EXPECT_EQ(times->text.rfind("в файле «a.txt» ", 0), 0U) << times->text;
    }
}

TEST(SuspiciousSamples, AHalfLifeBelowZeroIsGrowth)
{
    const FileAnalysis growing = analyseSampleText("g.txt", "3\n0,100\n1,200\n2,400\n", {});
    ASSERT_TRUE(growing.fitted());
    EXPECT_EQ(kindsOf(growing), std::vector<WarningKind>{WarningKind::intensitiesGrow});
    const FileAnalysis decaying = analyseSampleText("d.txt", "3\n0,400\n1,200\n2,100\n", {});
    EXPECT_TRUE(decaying.warnings.empty());
}

// A student's file of one isotope: Poisson counts over a few half-lives,
// times from the first interval on (a clock read at the end of each).
struct LabFile {
    std::vector<double> times;
    std::vector<long> counts;

    std::string text() const
    {
        std::ostringstream out;
        out << times.size() << "\n";
        for (std::size_t k = 0; k < times.size(); ++k)
            out << times[k] << "," << counts[k] << "\n";
        return out.str();
    }
    std::string swappedText() const
    {
        std::ostringstream out;
        out << times.size() << "\n";
        for (std::size_t k = 0; k < times.size(); ++k)
            out << counts[k] << "," << times[k] << "\n";
        return out.str();
    }
};

LabFile labFile(std::mt19937& random)
{
    // 13.1 min; 8 to 30 readings every 1 to 3 minutes from 300 to 5000 counts.
    const double halfLife = 13.1;
    const int samples = std::uniform_int_distribution<int>(8, 30)(random);
    const double step = std::uniform_int_distribution<int>(1, 3)(random);
    const double start = std::uniform_real_distribution<double>(300.0, 5000.0)(random);
    LabFile file;
    for (int k = 1; k <= samples; ++k) {
        const double t = step * k;
        file.times.push_back(t);
        const double mean = start * std::exp2(-t / halfLife);
        file.counts.push_back(std::max(1L, std::poisson_distribution<long>(mean)(random)));
    }
    return file;
}

// The thresholds on 300 generated files: any step back of the time, and the
// wording of swapped columns where more than half the steps go back; any
// quoted T below 0. A real decay never trips them, a spoiled file always does.
TEST(SuspiciousSamples, ThresholdsHoldOnGeneratedLabFiles)
{
    std::mt19937 random(2025);
    int swappedSaid = 0;
    int orderSaid = 0;
    constexpr int files = 300;
    for (int n = 0; n < files; ++n) {
        const LabFile lab = labFile(random);
        const FileAnalysis genuine = analyseSampleText("lab.txt", lab.text(), {});
        ASSERT_TRUE(genuine.fitted()) << genuine.error->text();
        EXPECT_TRUE(genuine.warnings.empty()) << lab.text() << genuine.warnings[0].text;

        const FileAnalysis swapped = analyseSampleText("swapped.txt", lab.swappedText(), {});
        ASSERT_TRUE(swapped.fitted()) << swapped.error->text();
        const FileWarning* times = warningOf(swapped, WarningKind::timesNotIncreasing);
        if (times && times->text.find("столбцы перепутаны") != std::string::npos)
            ++swappedSaid;

        // Two neighbouring pairs exchanged in the middle.
        LabFile mixed = lab;
        const std::size_t k = mixed.times.size() / 2;
        std::swap(mixed.times[k], mixed.times[k + 1]);
        std::swap(mixed.counts[k], mixed.counts[k + 1]);
        const FileAnalysis outOfOrder = analyseSampleText("mixed.txt", mixed.text(), {});
        const FileWarning* back = warningOf(outOfOrder, WarningKind::timesNotIncreasing);
        if (back && back->text.find("отсчёты не по порядку") != std::string::npos)
            ++orderSaid;

        // Read backwards in time, the decay grows.
        LabFile growing = lab;
        std::reverse(growing.counts.begin(), growing.counts.end());
        const FileAnalysis grown = analyseSampleText("growing.txt", growing.text(), {});
        EXPECT_TRUE(warningOf(grown, WarningKind::intensitiesGrow)) << growing.text();
    }
    EXPECT_EQ(swappedSaid, files);
    EXPECT_EQ(orderSaid, files);
}

}  // namespace
}  // namespace decayfit
