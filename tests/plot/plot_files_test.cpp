/*
 * Runs writePlotFiles on sample plots and judges it by the bytes, file names and error messages it
 * leaves behind. An SVG is parsed back into circles, bars and texts and compared with a DecayChart
 * built anew from the same plot; a PNG is decoded, and a PDF is searched for its page objects. The
 * fixture gives a test its own temporary folder, so a listing of that folder also shows stray
 * files. Some tests change process-wide state (environment, file size limit, signal handling, the
 * Qt application), and must put it back because later tests run in the same process.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QChart>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTransform>
#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <optional>
#include <ostream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "plot/decay_chart.h"
#include "plot/offscreen_application.h"
#include "plot/plot_file_names.h"
#include "plot/plot_files.h"
#include "tests/plot/plot_test_support.h"

using namespace decayfit;

namespace {

// What an SVG file holds: every circle's centre on the picture, and the text of
// every group (Qt writes a label as several text elements, one a script run).
struct SvgContent {
    // Empty when the XML parsed to its end; otherwise the reader's message, and the other fields
    // hold only what was read before the error.
    QString error;
    QString width, height, viewBox;
    std::vector<QPointF> circles;
    std::vector<QLineF> bars;  // two-point polylines in the error bars' colour
    QStringList texts;
};

// The colour SampleMarks draws error bars in.
const QString barStroke = QStringLiteral("#78a0c8");

// A missing transform, or one that is not a matrix of six numbers, gives the identity. SVG's
// matrix(a,b,c,d,e,f) has the same order as QTransform's six-argument constructor, so
// matrix(1,0,0,1,10,20) moves (0,0) to (10,20).
QTransform transformOf(const QXmlStreamAttributes& attributes)
{
    static const QRegularExpression matrix(QStringLiteral(R"(matrix\(([^)]*)\))"));
    // A QString: match() of a view is deprecated from Qt 6.8 on, and its
    // successor matchView() is not in Qt 6.4.
    const auto match = matrix.match(attributes.value(QStringLiteral("transform")).toString());
    if (!match.hasMatch())
        return {};
    const QStringList m = match.captured(1).split(QLatin1Char(','));
    if (m.size() != 6)
        return {};
    return QTransform(m[0].toDouble(), m[1].toDouble(), m[2].toDouble(), m[3].toDouble(),
                      m[4].toDouble(), m[5].toDouble());
}

// Walks the elements with three stacks that grow and shrink together at each g element: the
// transform down to the root, the text gathered, and the stroke in force. Each stack starts with
// one entry for the level outside any group, so back() is valid everywhere.
SvgContent readSvg(const std::string& bytes)
{
    SvgContent svg;
    QXmlStreamReader xml(QByteArray::fromStdString(bytes));
    std::vector<QTransform> transforms{QTransform()};
    std::vector<QString> groupTexts{QString()};
    std::vector<QString> strokes{QString()};
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const auto name = xml.name();
            if (name == QStringLiteral("svg")) {
                svg.width = xml.attributes().value(QStringLiteral("width")).toString();
                svg.height = xml.attributes().value(QStringLiteral("height")).toString();
                svg.viewBox = xml.attributes().value(QStringLiteral("viewBox")).toString();
            } else if (name == QStringLiteral("g")) {
                // Qt maps points as row vectors, so the left factor applies first: the group's own
                // matrix, then its parents'. Swapped, a scaled parent would no longer scale the
                // child's shift.
                transforms.push_back(transformOf(xml.attributes()) * transforms.back());
                groupTexts.emplace_back();
                const auto stroke = xml.attributes().value(QStringLiteral("stroke"));
                // A group without a stroke of its own inherits its parent's, as SVG prescribes; an
                // entry is pushed either way to keep the stacks level.
                strokes.push_back(stroke.isEmpty() ? strokes.back() : stroke.toString());
            } else if (name == QStringLiteral("circle")) {
                const QPointF centre(xml.attributes().value(QStringLiteral("cx")).toDouble(),
                                     xml.attributes().value(QStringLiteral("cy")).toDouble());
                // Only the groups' matrices count here; a transform on the circle itself is not
                // read.
                svg.circles.push_back(transforms.back().map(centre));
            } else if (name == QStringLiteral("polyline") && strokes.back() == barStroke) {
                const QStringList points = xml.attributes()
                                               .value(QStringLiteral("points"))
                                               .toString()
                                               .split(QLatin1Char(' '), Qt::SkipEmptyParts);
                // Longer polylines in the same colour are passed over, since a bar is one segment
                // with two ends.
                if (points.size() == 2) {
                    const auto at = [](const QString& p) {
                        return QPointF(p.section(u',', 0, 0).toDouble(),
                                       p.section(u',', 1, 1).toDouble());
                    };
                    svg.bars.emplace_back(transforms.back().map(at(points[0])),
                                          transforms.back().map(at(points[1])));
                }
            } else if (name == QStringLiteral("text")) {
                // readElementText moves the reader on to the closing tag. A child element inside
                // the text raises a reader error, which ends the loop and shows up in the error
                // field.
                groupTexts.back() += xml.readElementText();
            }
        } else if (xml.isEndElement() && xml.name() == QStringLiteral("g")) {
            // A group's text is complete only at its closing tag. It belongs to the innermost
            // group alone and is not added to the parent's.
            if (!groupTexts.back().isEmpty())
                svg.texts << groupTexts.back();
            groupTexts.pop_back();
            transforms.pop_back();
            strokes.pop_back();
        }
    }
    // atEnd() is also true after a parse error, so the loop ends the same way for broken and whole
    // files; only this check tells them apart.
    if (xml.hasError())
        svg.error = xml.errorString();
    return svg;
}

// The ASSERT lines return from this helper only, not from the test that called it. The expected
// positions come from a second DecayChart, so the check covers the way from chart to file, not the
// chart's own layout.
void expectSvgOf(const std::string& bytes, const DecayPlot& plot)
{
    const SvgContent svg = readSvg(bytes);
    ASSERT_TRUE(svg.error.isEmpty()) << svg.error.toStdString();
    EXPECT_EQ(svg.viewBox, QStringLiteral("0 0 1200 800"));
    EXPECT_FALSE(svg.width.isEmpty());

    // A circle for every sample, where Qt Charts' axes put that sample.
    OffscreenApplication application;
    // The application has to exist before the chart is built, and as it is declared first it is
    // also destroyed after it.
    ASSERT_FALSE(application.error());
    const DecayChart chart(plot);
    // Widened by half a unit so that a mark on the very edge, moved slightly by rounding in the
    // file, still counts as inside.
    const QRectF area = chart.chart().plotArea().adjusted(-0.5, -0.5, 0.5, 0.5);
    std::size_t inside = 0;
    for (const QPointF& c : svg.circles)
        inside += area.contains(c) ? 1 : 0;
    // Counts only circles within the main plot area; those of the residual panel are counted
    // separately below.
    EXPECT_EQ(inside, plot.times.size());
    for (std::size_t k = 0; k < plot.times.size(); ++k) {
        // The vertical axis is linear in log10 of the intensity, so an intensity of 1000 is looked
        // up at 3. This needs intensities above zero.
        const QPointF expected =
            chart.chart().mapToPosition(QPointF(plot.times[k], std::log10(plot.intensities[k])),
                                        chart.chart().series().front());
        // Coordinates are written to the file as decimal text, so they are compared within 0.01
        // rather than exactly.
        const bool found = std::any_of(svg.circles.begin(), svg.circles.end(), [&](QPointF c) {
            return std::abs(c.x() - expected.x()) < 0.01 && std::abs(c.y() - expected.y()) < 0.01;
        });
        EXPECT_TRUE(found) << "no mark for sample " << k;
        // Counts: one vertical bar through each mark, none otherwise.
        const auto through = std::count_if(svg.bars.begin(), svg.bars.end(), [&](QLineF bar) {
            // Both ends must share the mark's x and lie strictly on either side of its centre, so
            // a horizontal line or a bar belonging to a neighbour does not count.
            return std::abs(bar.x1() - expected.x()) < 0.01
                && std::abs(bar.x2() - expected.x()) < 0.01
                && std::min(bar.y1(), bar.y2()) < expected.y()
                && std::max(bar.y1(), bar.y2()) > expected.y();
        });
        EXPECT_EQ(through, plot.counts ? 1 : 0) << "bars through sample " << k;
    }
    // Together with the count at each mark, the total rules out bars that pass through no sample.
    EXPECT_EQ(svg.bars.size(), plot.counts ? plot.times.size() : 0U);
    // The residual panel: one circle a sample inside its plot area.
    const QRectF panel = chart.residualChart()
                             .mapRectToScene(chart.residualChart().plotArea())
                             .adjusted(-0.5, -0.5, 0.5, 0.5);
    // The panel's plot area is in the residual chart's own coordinates, while the circles are in
    // the picture's, hence the mapping to the scene first.
    EXPECT_EQ(std::count_if(svg.circles.begin(), svg.circles.end(),
                            [&](QPointF c) { return panel.contains(c); }),
              static_cast<std::ptrdiff_t>(plot.times.size()));

    // With the unit "мин" the axis title becomes "Время, мин"; with no unit it is "Время", without
    // the comma.
    const std::string unit = plot.timeUnit.empty() ? "" : " " + plot.timeUnit;
    std::vector<std::string> texts{plot.title,
                                   plot.timeUnit.empty() ? std::string("Время") : "Время," + unit,
                                   std::string("Интенсивность (логарифмическая шкала)"),
                                   std::string("МНК по ln y: I0 = 3200 ± 12, T = 83.000 ± 0.051")};
    // The tick labels are taken from the rebuilt chart, as they depend on the plot's range of
    // intensities.
    for (const AxisTick& tick : chart.intensityScale().ticks)
        texts.push_back(tick.label);
    for (const std::string& text : texts)
        EXPECT_TRUE(svg.texts.contains(QString::fromStdString(text))) << "no text " << text;
    // Compared as equality of two booleans, so the test also fails if the label appears for a plot
    // without a Poisson fit. The text is the fixed one that decayingPlot stores, whatever law it
    // was asked for.
    EXPECT_EQ(svg.texts.contains(
                  QString::fromStdString("Пуассон (МП): I0 = 3190.4 ± 4.1, T = 83.50 ± 0.12")),
              plot.poisson.has_value());
    EXPECT_EQ(svg.texts.contains(QStringLiteral("Отсчёты (n = %1) ± √N").arg(plot.times.size())),
              plot.counts);
}

// The plot with its intensities rounded to whole counts, its times in `unit`.
DecayPlot countsOf(DecayPlot plot, const std::string& unit)
{
    // Rounding must not reach zero, whose logarithm expectSvgOf could not place. The one use is
    // far from it: at its last time, 299, the law gives 3200 * exp(-0.693 * 299 / 83), about 264,
    // and 5 % noise leaves at least 250.
    for (float& y : plot.intensities)
        y = std::round(y);
    plot.counts = true;
    plot.timeUnit = unit;
    return plot;
}

// Checks the signature first, then decodes the whole picture, so a truncated or damaged file does
// not pass on its header alone.
void expectPng(const std::string& bytes)
{
    ASSERT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n"));
    QImage image;
    ASSERT_TRUE(image.loadFromData(QByteArray::fromStdString(bytes), "PNG"));
    EXPECT_EQ(image.size(), QSize(1200, 800));
    // 96 dots per inch over 0.0254 m per inch is 3779.5, rounded to 3780.
    EXPECT_EQ(image.dotsPerMeterX(), 3780);  // 96 dpi
    EXPECT_EQ(image.dotsPerMeterY(), 3780);
}

// Counts the pages in two ways, by the page objects and by the page tree's own total, and wants
// both to agree with the expected number.
void expectPdfPages(const std::string& bytes, int pages)
{
    ASSERT_EQ(bytes.substr(0, 7), "%PDF-1.");
    // The end marker must stand in the last 16 bytes. For a shorter file the subtraction wraps to
    // a huge position, find() returns npos and the expectation fails.
    EXPECT_NE(bytes.find("%%EOF", bytes.size() - 16), std::string::npos);
    // The one character after "Page" that is not an "s" keeps the page tree's /Pages entry out of
    // the count.
    static const QRegularExpression page(QStringLiteral(R"(/Type\s*/Page[^s])"));
    static const QRegularExpression count(QStringLiteral(R"(/Type\s*/Pages\b[^>]*/Count\s+(\d+))"));
    // Latin-1 turns each byte into one character, so compressed streams in the file cannot upset
    // the decoding.
    const QString text = QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    EXPECT_EQ(text.count(page), pages);
    const auto match = count.match(text);
    ASSERT_TRUE(match.hasMatch());
    EXPECT_EQ(match.captured(1).toInt(), pages);
}

// The format is stated beside the file name instead of being derived from it, so the expectation
// does not lean on the code under test. The name becomes part of the test's name, where GoogleTest
// takes only letters, digits and underscores.
struct FormatCase {
    const char* name;
    const char* file;
    PlotFormat format;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FormatCase; otherwise failures would print the struct's raw bytes.
void PrintTo(const FormatCase& c, std::ostream* os)
{
    *os << c.name;
}

class PlotFilesTest : public ::testing::Test {
protected:
    std::string path(const QString& name) const { return folder_.filePath(name).toStdString(); }
    // Hidden entries are listed too, so a temporary file left under a dotted name would be
    // noticed. Only the top level is listed.
    QStringList entries() const
    {
        return QDir(folder_.path())
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    }

    QTemporaryDir folder_;
};

class PlotFileFormats : public PlotFilesTest, public ::testing::WithParamInterface<FormatCase> {};

// The folder must hold exactly the given name, including its upper or mixed case.
TEST_P(PlotFileFormats, WritesOnePlotToThePathAsGiven)
{
    const DecayPlot plot = plottest::decayingPlot("input_ba.txt", 25);
    const std::string file = path(QString::fromUtf8(GetParam().file));
    ASSERT_EQ(writePlotFiles({&plot, 1}, file), std::nullopt);
    EXPECT_EQ(entries(), QStringList{QString::fromUtf8(GetParam().file)});
    const auto bytes = plottest::readFile(file);
    ASSERT_TRUE(bytes);
    switch (GetParam().format) {
    case PlotFormat::svg:
        expectSvgOf(*bytes, plot);
        break;
    case PlotFormat::png:
        expectPng(*bytes);
        break;
    case PlotFormat::pdf:
        expectPdfPages(*bytes, 1);
        break;
    }
}

TEST_P(PlotFileFormats, NumbersFilesOrPages)
{
    // The three plots differ on purpose: with a Poisson fit, without one, and whole counts with a
    // time unit. The third title has characters that XML must escape, and has to come back from
    // the SVG unchanged.
    const std::vector<DecayPlot> plots{
        plottest::decayingPlot("input_ba.txt", 25),
        plottest::decayingPlot("input_p.txt", 7, 0.05, false),
        countsOf(plottest::decayingPlot("третий <&> файл.txt", 300, 0.05, true, 3200.0, 83.0, 1.0),
                 "мин")};
    const QString name = QString::fromUtf8(GetParam().file);
    ASSERT_EQ(writePlotFiles(plots, path(name)), std::nullopt);
    // A PDF takes the plots as pages of one file under the plain name; the other formats get a
    // file for each plot, out.png becoming out-1.png, out-2.png and out-3.png.
    if (GetParam().format == PlotFormat::pdf) {
        EXPECT_EQ(entries(), QStringList{name});
        const auto bytes = plottest::readFile(path(name));
        ASSERT_TRUE(bytes);
        expectPdfPages(*bytes, 3);
        return;
    }
    QStringList expected;
    for (std::size_t k = 0; k < plots.size(); ++k)
        expected << QString::fromStdString(plotFilePath(GetParam().file, k, plots.size()));
    expected.sort();
    EXPECT_EQ(entries(), expected);
    for (std::size_t k = 0; k < plots.size(); ++k) {
        // Names the plot in any failure raised inside the helpers, which do not say which file
        // they were given.
        SCOPED_TRACE(plots[k].title);
        const auto bytes = plottest::readFile(
            path(QString::fromStdString(plotFilePath(GetParam().file, k, plots.size()))));
        ASSERT_TRUE(bytes);
        if (GetParam().format == PlotFormat::svg)
            expectSvgOf(*bytes, plots[k]);
        else
            expectPng(*bytes);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, PlotFileFormats,
                         ::testing::Values(FormatCase{"svg", "out.svg", PlotFormat::svg},
                                           FormatCase{"png", "out.png", PlotFormat::png},
                                           FormatCase{"pdf", "out.pdf", PlotFormat::pdf},
                                           FormatCase{"svg_upper_case", "OUT.SVG", PlotFormat::svg},
                                           FormatCase{"png_mixed_case", "Out.Png", PlotFormat::png},
                                           FormatCase{"pdf_upper_case", "OUT.PDF",
                                                      PlotFormat::pdf}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ErrorCase {
    const char* name;
    std::vector<const char*> folders;  // made in the folder beforehand
    std::vector<const char*> files;    // made in the folder beforehand
    const char* path;
    int plots;
    // May differ from the path asked for: with three plots and "out.png" the message names
    // "out-2.png" when that one is blocked.
    const char* named;  // the file that the message names
    const char* cause;
    bool unevenSizes = false;  // one plot has fewer intensities than times
};

void PrintTo(const ErrorCase& c, std::ostream* os)
{
    *os << c.name;
}

class PlotFileErrors : public PlotFilesTest, public ::testing::WithParamInterface<ErrorCase> {};

// The message names the file and the cause, and nothing is left behind.
TEST_P(PlotFileErrors, AreReportedWithNothingWritten)
{
    const ErrorCase& c = GetParam();
    for (const char* folder : c.folders)
        ASSERT_TRUE(QDir(folder_.path()).mkpath(QString::fromUtf8(folder)));
    for (const char* file : c.files) {
        QFile made(QString::fromStdString(path(QString::fromUtf8(file))));
        ASSERT_TRUE(made.open(QIODevice::WriteOnly));
        made.write("old");
    }
    // Taken after the obstacles are made, so it is the state the failed call has to leave.
    const QStringList before = entries();

    std::vector<DecayPlot> plots;
    for (int k = 0; k < c.plots; ++k)
        plots.push_back(plottest::decayingPlot("input_ba.txt", 10 + k));
    // Needs at least one plot, since back() and pop_back() on an empty vector are undefined; the
    // case that sets the flag has two.
    if (c.unevenSizes)
        plots.back().intensities.pop_back();

    const auto error = writePlotFiles(plots, path(QString::fromUtf8(c.path)));
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("Не удалось записать график в файл «" + path(QString::fromUtf8(c.named))
                          + "»: "),
              std::string::npos)
        << *error;
    EXPECT_NE(error->find(c.cause), std::string::npos) << *error;
    EXPECT_EQ(entries(), before);
    // The listing above compares names only, so the old files' contents are checked here.
    for (const char* file : c.files)
        EXPECT_EQ(plottest::readFile(path(QString::fromUtf8(file))), "old");
}

// Paths are relative to the test's folder. A dot in a folder's name is no extension:
// "plots.png/out" is refused just like "out".
INSTANTIATE_TEST_SUITE_P(
    Cases, PlotFileErrors,
    ::testing::Values(
        ErrorCase{
            "unknown_extension", {}, {}, "out.jpg", 1, "out.jpg", "неизвестный формат «.jpg»"},
        ErrorCase{"no_extension", {}, {}, "out", 1, "out", "нет расширения"},
        ErrorCase{"extension_of_folder_only",
                  {"plots.png"},
                  {},
                  "plots.png/out",
                  1,
                  "plots.png/out",
                  "нет расширения"},
        ErrorCase{"no_plots", {}, {}, "out.png", 0, "out.png", "нет ни одного графика"},
        ErrorCase{"sizes_differ", {}, {}, "out.svg", 2, "out.svg", "внутренняя ошибка", true},
        ErrorCase{"missing_folder", {}, {}, "missing/out.png", 1, "missing/out.png", "нет папки"},
        ErrorCase{
            "folder_in_the_way", {"out.pdf"}, {}, "out.pdf", 1, "out.pdf", "на этом месте папка"},
        ErrorCase{
            "file_for_folder", {}, {"notes"}, "notes/out.svg", 1, "notes/out.svg", "— не папка"},
        // Nothing is put in place when one of several files cannot be: not
        // the first file, nor an old third one.
        ErrorCase{"second_of_three_blocked",
                  {"out-2.png"},
                  {"out-3.png"},
                  "out.png",
                  3,
                  "out-2.png",
                  "на этом месте папка"}),
    [](const auto& info) { return std::string(info.param.name); });

// A write that fails halfway (here: beyond the largest file size the process
// may write) leaves the old file as it was; the next one replaces it.
class PlotFileWriteFailure : public PlotFilesTest,
                             public ::testing::WithParamInterface<FormatCase> {};

TEST_P(PlotFileWriteFailure, LeavesTheOldFile)
{
    const DecayPlot plot = plottest::decayingPlot("input_ba.txt", 25);
    const std::string file = path(QString::fromUtf8(GetParam().file));
    {
        // The inner block closes the file, so "old" is on the disk before the size limit is
        // lowered.
        QFile old(QString::fromStdString(file));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // Only the soft limit is lowered; the hard one stays, so an ordinary user may raise the limit
    // again.
    small.rlim_cur = 4096;
    // By default SIGXFSZ ends the process. Ignored, it lets the write beyond the limit fail with
    // an error that writePlotFiles can report.
    const auto previousSignal = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto error = writePlotFiles({&plot, 1}, file);
    // Limit and signal are restored before the first assertion, since a failing ASSERT returns at
    // once and would leave both in force for later tests.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousSignal);

    ASSERT_TRUE(error);
    EXPECT_NE(error->find("«" + file + "»: ошибка записи"), std::string::npos) << *error;
    EXPECT_EQ(plottest::readFile(file), "old");
    EXPECT_EQ(entries(), QStringList{QString::fromUtf8(GetParam().file)});

    ASSERT_EQ(writePlotFiles({&plot, 1}, file), std::nullopt);
    const auto bytes = plottest::readFile(file);
    ASSERT_TRUE(bytes);
    // Shows that the whole file is larger than the limit, so the first write really was cut short.
    // Should a format's output shrink below 4096 bytes, this test would no longer prove anything.
    EXPECT_GT(bytes->size(), small.rlim_cur);
}

INSTANTIATE_TEST_SUITE_P(Formats, PlotFileWriteFailure,
                         ::testing::Values(FormatCase{"svg", "out.svg", PlotFormat::svg},
                                           FormatCase{"png", "out.png", PlotFormat::png},
                                           FormatCase{"pdf", "out.pdf", PlotFormat::pdf}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlotFilesTest, ReportsAFolderWithoutWritePermission)
{
    ASSERT_TRUE(QDir(folder_.path()).mkdir(QStringLiteral("locked")));
    const QString locked = QString::fromStdString(path(QStringLiteral("locked")));
    ASSERT_TRUE(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));
    // Root may write whatever the permission bits say, so the failure could not be provoked; the
    // test asks the system and skips, after giving the permission back.
    if (access(locked.toLocal8Bit().constData(), W_OK) == 0) {
        QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        GTEST_SKIP() << "permissions do not bind this user (root)";
    }
    const DecayPlot plot = plottest::decayingPlot("input_ba.txt", 5);
    const auto error = writePlotFiles({&plot, 1}, path(QStringLiteral("locked/out.png")));
    // Restored before the assertions can return, so that the temporary folder can be cleared
    // whatever was left in it.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("нет права на запись в папку"), std::string::npos) << *error;
    EXPECT_TRUE(QDir(locked).isEmpty());
}

TEST_F(PlotFilesTest, LeavesTheEnvironmentAsItWas)
{
    const DecayPlot plot = plottest::decayingPlot("input_ba.txt", 5);
    // The test needs the variable unset at the start, which the tests' main sees to.
    ASSERT_FALSE(qEnvironmentVariableIsSet("QT_QPA_PLATFORM"));
    ASSERT_EQ(writePlotFiles({&plot, 1}, path(QStringLiteral("out.png"))), std::nullopt);
    EXPECT_FALSE(qEnvironmentVariableIsSet("QT_QPA_PLATFORM"));
    // The application used for drawing must not outlive the call either.
    EXPECT_EQ(QCoreApplication::instance(), nullptr);
}

TEST_F(PlotFilesTest, DrawsWithTheCallersApplicationAndKeepsIt)
{
    // QApplication keeps a reference to argc and uses argv, so both are declared before it and
    // outlive it.
    int argc = 1;
    char name[] = "plot_tests";
    char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // The platform is chosen while the application is constructed, so the variable can go right
    // afterwards and does not leak into other tests.
    qunsetenv("QT_QPA_PLATFORM");
    const DecayPlot plot = plottest::decayingPlot("input_ba.txt", 5);
    ASSERT_EQ(writePlotFiles({&plot, 1}, path(QStringLiteral("out.png"))), std::nullopt);
    EXPECT_EQ(QCoreApplication::instance(), &application);
    const auto bytes = plottest::readFile(path(QStringLiteral("out.png")));
    ASSERT_TRUE(bytes);
    expectPng(*bytes);
}

}  // namespace
