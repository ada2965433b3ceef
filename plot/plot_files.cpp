#include "plot/plot_files.h"

#include <QBuffer>
#include <QByteArray>
#include <QFileInfo>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QString>
#include <QSvgGenerator>
#include <functional>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "plot/decay_chart.h"
#include "plot/offscreen_application.h"
#include "plot/plot_file_names.h"
#include "plot/png_writer.h"
#include "plot/summary_chart.h"
#include "runtime/file_identity.h"
#include "runtime/file_streams.h"
#include "runtime/resource_limits.h"
#include "runtime/run_time_error.h"

namespace decayfit {

namespace {

// Every graph is laid out in pixels of 96 dpi (DecayChart::size).
constexpr int dotsPerInch = 96;
constexpr int dotsPerMetre = 3780;  // 96 dpi
constexpr double pdfMarginMillimetres = 10.0;
// Address space that drawing one graph takes at most, with room to spare:
// about 6 MiB for a PNG or an SVG, 35 MiB for a PDF, which embeds its fonts.
// Where less is left, Qt would write to memory it did not get (a null text
// document, a font subset) instead of failing, so the graph is not begun.
constexpr std::size_t drawingBytes = std::size_t{16} << 20;
constexpr std::size_t pdfDrawingBytes = std::size_t{40} << 20;

// Both arguments are UTF-8; the cause is a phrase without a final full stop, as it ends the
// message.
std::string failure(std::string_view file, const std::string& cause)
{
    return "Не удалось записать график в файл " + inQuotes(file) + ": " + cause;
}

std::string quoted(const QString& text)
{
    return inQuotes(text.toStdString());
}

// What keeps a file from being written there, as far as can be told beforehand.
std::optional<std::string> obstacle(const std::string& name)
{
    const QFileInfo info(QString::fromStdString(name));
    if (info.isDir())
        return "на этом месте папка";
    // The folder really in the way: in "x/../g.svg" that is x.
    if (const auto onTheWay = pathObstacle(resolvedPath(name)))
        return onTheWay->kind == PathObstacle::missingFolder
            ? "нет папки " + inQuotes(onTheWay->folder)
            : inQuotes(onTheWay->folder) + " — не папка";
    if (isWriteProtected(name))
        return "файл защищён от записи";
    const QFileInfo folder(info.path());
    if (!folder.isWritable())
        return "нет права на запись в папку " + quoted(info.path());
    return std::nullopt;
}

// A text cut to `limit` characters with "…" where it is longer.
void cutText(std::string& text, std::size_t limit)
{
    const QString whole = QString::fromStdString(text);
    if (whole.size() <= static_cast<qsizetype>(limit))
        return;
    auto kept = static_cast<qsizetype>(limit) - 1;
    if (whole.at(kept - 1).isHighSurrogate())
        --kept;
    text = (whole.left(kept) + QStringLiteral("…")).toStdString();
}

// The texts a graph has room for: a longer title (a file's name) is cut.
DecayPlot drawnPlot(const DecayPlot& plot)
{
    DecayPlot drawn = plot;
    cutText(drawn.title, plotTitleLimit);
    cutText(drawn.timeUnit, plotTimeUnitLimit);
    return drawn;
}

// The same of the summary's picture (its rows' names are cut as they are drawn).
SummaryPlot drawnSummary(const SummaryPlot& plot)
{
    SummaryPlot drawn = plot;
    cutText(drawn.title, plotTitleLimit);
    cutText(drawn.timeUnit, plotTimeUnitLimit);
    return drawn;
}

// A painter on a paint device that writes its file when painting ends: the
// end may run out of memory, and an exception out of a painter's or a
// device's destructor would end the program. So the end is asked for here,
// and after such a failure both are left to the end of the process.
template <typename Device>
class EndedPainter {
public:
    explicit EndedPainter(std::unique_ptr<Device> device) : device_(std::move(device)) {}
    EndedPainter(const EndedPainter&) = delete;
    EndedPainter& operator=(const EndedPainter&) = delete;
    ~EndedPainter()
    {
        if (painter_ && painter_->isActive()) {
            static_cast<void>(painter_.release());
            static_cast<void>(device_.release());
        }
    }

    Device& device() { return *device_; }
    QPainter* begin()
    {
        painter_ = std::make_unique<QPainter>();
        if (!painter_->begin(device_.get()))
            return nullptr;
        painter_->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        return painter_.get();
    }
    // Whether the device took every byte.
    bool end() { return painter_->end(); }

private:
    std::unique_ptr<Device> device_;
    std::unique_ptr<QPainter> painter_;
};

// The first problem of the request itself, before anything is drawn.
std::optional<std::string> requestProblem(std::span<const DecayPlot> plots, std::string_view path)
{
    if (plots.empty())
        return failure(path, "нет ни одного графика");
    if (!plotFormatOf(path)) {
        // "out" and "out." both give an empty extension and so the same message.
        const std::string_view extension = plotPathExtension(path);
        if (extension.empty())
            return failure(path, "у имени файла нет расширения; нужно .svg, .png или .pdf");
        return failure(path,
                       "неизвестный формат " + inQuotes("." + std::string(extension))
                           + "; нужен .svg, .png или .pdf");
    }
    for (const DecayPlot& plot : plots)
        if (plot.times.size() != plot.intensities.size())
            return failure(path,
                           "внутренняя ошибка: у графика " + inQuotes(plot.title) + " "
                               + std::to_string(plot.times.size()) + " значений времени и "
                               + std::to_string(plot.intensities.size())
                               + " значений интенсивности");
    return std::nullopt;
}

// A run-time error of the file functions as a plot message: the file and its cause.
std::string failure(const RunTimeError& error)
{
    const ErrorDetails& details = error.details();
    if (error.code() == ErrorCode::DiskFull)
        return failure(details.file, "ошибка записи (" + details.reason + ")");
    return failure(details.file, details.reason);
}

// A picture of `size` drawn on white into an RGB32 image, as PNG.
QByteArray pngBytesOf(QSize size, const std::function<void(QPainter&)>& draw)
{
    QImage image(size, QImage::Format_RGB32);
    // Qt says a picture it has no memory for only by giving a null one.
    if (image.isNull())
        throw std::bad_alloc();
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        draw(painter);
    }
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    if (!writePng(image, buffer))
        return {};
    return buffer.data();
}

QByteArray pngBytes(const DecayPlot& plot)
{
    return pngBytesOf(DecayChart::size, [&plot](QPainter& painter) {
        DecayChart chart(plot);
        chart.render(painter, QRectF(QPointF(0, 0), DecayChart::size));
    });
}

QByteArray svgBytes(const DecayPlot& plot)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EndedPainter svg(std::make_unique<QSvgGenerator>());
    svg.device().setOutputDevice(&buffer);
    svg.device().setSize(DecayChart::size);
    svg.device().setViewBox(QRect(QPoint(0, 0), DecayChart::size));
    svg.device().setResolution(dotsPerInch);
    // QSvgGenerator writes the title into the XML as it is.
    svg.device().setTitle(QString::fromStdString(plot.title).toHtmlEscaped());
    svg.device().setDescription(QStringLiteral("decayfit"));
    DecayChart chart(plot);
    QPainter* painter = svg.begin();
    if (painter == nullptr)
        return {};
    chart.render(*painter, QRectF(QPointF(0, 0), DecayChart::size));
    if (!svg.end())
        return {};
    return buffer.data();
}

QByteArray pdfBytes(std::span<const DecayPlot> plots)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EndedPainter pdf(std::make_unique<QPdfWriter>(&buffer));
    pdf.device().setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                           QMarginsF(pdfMarginMillimetres, pdfMarginMillimetres,
                                                     pdfMarginMillimetres, pdfMarginMillimetres),
                                           QPageLayout::Millimeter));
    pdf.device().setCreator(QStringLiteral("decayfit"));
    QStringList titles;
    for (const DecayPlot& plot : plots)
        titles << QString::fromStdString(plot.title);
    pdf.device().setTitle(titles.join(QStringLiteral(", ")));

    QPainter* painter = pdf.begin();
    if (painter == nullptr)
        return {};
    const QRectF page(QPointF(0, 0),
                      pdf.device().pageLayout().paintRectPixels(pdf.device().resolution()).size());
    for (std::size_t k = 0; k < plots.size(); ++k) {
        if (k > 0 && !pdf.device().newPage())
            return {};
        DecayChart chart(plots[k]);
        chart.render(*painter, page);
    }
    if (!pdf.end())
        return {};
    return buffer.data();
}

QByteArray summarySvgBytes(const SummaryPlot& plot, const SummaryChart& chart)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    const QSize size(SummaryChart::width, chart.height());
    EndedPainter svg(std::make_unique<QSvgGenerator>());
    svg.device().setOutputDevice(&buffer);
    svg.device().setSize(size);
    svg.device().setViewBox(QRect(QPoint(0, 0), size));
    svg.device().setResolution(dotsPerInch);
    svg.device().setTitle(QString::fromStdString(plot.title).toHtmlEscaped());
    svg.device().setDescription(QStringLiteral("decayfit"));
    QPainter* painter = svg.begin();
    if (painter == nullptr)
        return {};
    chart.paint(*painter);
    if (!svg.end())
        return {};
    return buffer.data();
}

// A4 portrait pages, the picture's width across each, its rows cut to pages.
QByteArray summaryPdfBytes(const SummaryPlot& plot, const SummaryChart& chart)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EndedPainter pdf(std::make_unique<QPdfWriter>(&buffer));
    pdf.device().setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                           QMarginsF(pdfMarginMillimetres, pdfMarginMillimetres,
                                                     pdfMarginMillimetres, pdfMarginMillimetres),
                                           QPageLayout::Millimeter));
    pdf.device().setCreator(QStringLiteral("decayfit"));
    pdf.device().setTitle(QString::fromStdString(plot.title));
    QPainter* painter = pdf.begin();
    if (painter == nullptr)
        return {};
    const QSizeF page = pdf.device().pageLayout().paintRectPixels(pdf.device().resolution()).size();
    const double scale = page.width() / SummaryChart::width;
    const int pageHeight = static_cast<int>(page.height() / scale);
    painter->scale(scale, scale);
    for (int k = 0; k < chart.pageCount(pageHeight); ++k) {
        if (k > 0 && !pdf.device().newPage())
            return {};
        chart.paintPage(*painter, k, pageHeight);
    }
    if (!pdf.end())
        return {};
    return buffer.data();
}

// The summary's picture in the format of its path; a failure's message.
std::optional<std::string> summaryBytes(const PlotRequest& request, QByteArray& bytes)
{
    const std::string& path = request.summaryPath;
    const std::optional<PlotFormat> format = plotFormatOf(path);
    if (!format)
        return failure(path, "вид файла узнаётся по его окончанию, нужно .svg, .png или .pdf");
    const SummaryPlot plot = drawnSummary(*request.summary);
    const SummaryChart chart(plot);
    if (*format != PlotFormat::pdf && chart.height() > SummaryChart::maxHeight)
        return failure(path,
                       "в сводном графике " + std::to_string(plot.rows.size())
                           + " строк файлов, в одну картинку .svg или .png столько не "
                             "входит; в .pdf он разбивается на страницы");
    // A PNG's image takes 4 bytes a pixel, the rest as any graph.
    const std::size_t image =
        std::size_t{4} * SummaryChart::width * static_cast<std::size_t>(chart.height());
    const std::size_t needed = *format == PlotFormat::pdf ? pdfDrawingBytes
        : *format == PlotFormat::png                      ? drawingBytes + 2 * image
                                                          : drawingBytes;
    if (!addressSpaceLeft(needed))
        return failure(path, "недостаточно памяти, чтобы нарисовать сводный график");
    switch (*format) {
    case PlotFormat::png:
        bytes = pngBytesOf(QSize(SummaryChart::width, chart.height()),
                           [&chart](QPainter& painter) { chart.paint(painter); });
        break;
    case PlotFormat::svg:
        bytes = summarySvgBytes(plot, chart);
        break;
    case PlotFormat::pdf:
        bytes = summaryPdfBytes(plot, chart);
        break;
    }
    if (bytes.isEmpty())
        return failure(path, "внутренняя ошибка: сводный график не нарисован");
    return std::nullopt;
}

// Graph k's bytes (all of them for a PDF); a failure's message.
std::optional<std::string> plotBytes(const PlotRequest& request, std::span<const DecayPlot> drawn,
                                     std::size_t k, QByteArray& bytes)
{
    const PlotFormat format = *plotFormatOf(request.path);
    const std::string& name = request.files[k];
    if (!addressSpaceLeft(format == PlotFormat::pdf ? pdfDrawingBytes : drawingBytes))
        return failure(name, "недостаточно памяти, чтобы нарисовать график");
    switch (format) {
    case PlotFormat::png:
        bytes = pngBytes(drawn[k]);
        break;
    case PlotFormat::svg:
        bytes = svgBytes(drawn[k]);
        break;
    case PlotFormat::pdf:
        bytes = pdfBytes(drawn);
        break;
    }
    if (bytes.isEmpty())
        return failure(name, "внутренняя ошибка: график не нарисован");
    return std::nullopt;
}

}  // namespace

std::optional<std::string> writePlotFiles(std::span<const DecayPlot> plots, std::string_view path)
{
    std::vector<std::string> files;
    // An unknown format counts as one file a plot here; the call below rejects it before it looks
    // at the names.
    const std::size_t fileCount = plotFormatOf(path) == PlotFormat::pdf ? 1 : plots.size();
    for (std::size_t k = 0; k < fileCount; ++k)
        files.push_back(plotFilePath(path, k, plots.size()));
    return writePlotFiles(plots, path, files);
}

std::optional<std::string> writePlotFiles(std::span<const DecayPlot> plots, std::string_view path,
                                          std::span<const std::string> files)
{
    return writePlotFiles(PlotRequest{plots, std::string(path), files});
}

namespace {

std::optional<std::string> writeRequested(const PlotRequest& request)
{
    const bool graphs = !request.plots.empty() || !request.summary;
    if (graphs) {
        if (auto problem = requestProblem(request.plots, request.path))
            return problem;
        const std::size_t fileCount =
            *plotFormatOf(request.path) == PlotFormat::pdf ? 1 : request.plots.size();
        if (request.files.size() != fileCount)
            return failure(request.path,
                           "внутренняя ошибка: " + std::to_string(request.files.size())
                               + " имён файлов для " + std::to_string(fileCount));
    }
    std::vector<std::string> names(request.files.begin(), request.files.end());
    if (request.summary)
        names.push_back(request.summaryPath);

    OffscreenApplication application;
    if (application.error())
        return failure(graphs ? request.path : request.summaryPath, *application.error());

    // Every file is written in full, and closed, before any of them is put in place.
    std::vector<ReplacementFile> replacements;
    replacements.reserve(names.size());
    for (const std::string& name : names) {
        if (const auto problem = obstacle(name))
            return failure(name, *problem);
    }
    std::vector<DecayPlot> drawn;
    drawn.reserve(request.plots.size());
    for (const DecayPlot& plot : request.plots)
        drawn.push_back(drawnPlot(plot));
    try {
        for (std::size_t k = 0; k < names.size(); ++k) {
            QByteArray bytes;
            const bool isSummary = request.summary && k + 1 == names.size();
            if (auto problem =
                    isSummary ? summaryBytes(request, bytes) : plotBytes(request, drawn, k, bytes))
                return problem;
            replacements.emplace_back(names[k]);
            replacements.back().write(
                std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
            replacements.back().finish();
        }
        putInPlace(replacements);
    } catch (const RunTimeError& error) {
        return failure(error);
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> writePlotFiles(const PlotRequest& request)
{
    // Memory that runs out while drawing (Qt's null image, a buffer) is said
    // here, so that neither the command line nor a window's export ends by it.
    const std::string& path =
        request.plots.empty() && request.summary ? request.summaryPath : request.path;
    try {
        return writeRequested(request);
    } catch (const std::bad_alloc&) {
        return "Не удалось записать графики " + inQuotes(path) + ": недостаточно памяти";
    } catch (...) {
        return "Не удалось записать графики " + inQuotes(path) + ": внутренняя ошибка";
    }
}

}  // namespace decayfit
