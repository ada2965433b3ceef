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
#include <vector>

#include "plot/decay_chart.h"
#include "plot/offscreen_application.h"
#include "plot/plot_file_names.h"
#include "plot/png_writer.h"
#include "plot/summary_chart.h"
#include "runtime/file_streams.h"
#include "runtime/run_time_error.h"

namespace decayfit {

namespace {

// Every graph is laid out in pixels of 96 dpi (DecayChart::size).
constexpr int dotsPerInch = 96;
constexpr int dotsPerMetre = 3780;  // 96 dpi
constexpr double pdfMarginMillimetres = 10.0;

std::string failure(std::string_view file, const std::string& cause)
{
    return "Не удалось записать график в файл " + inQuotes(file) + ": " + cause;
}

std::string quoted(const QString& text)
{
    return inQuotes(text.toStdString());
}

// What keeps a file from being written there, as far as can be told beforehand.
std::optional<std::string> obstacle(const QString& file)
{
    const QFileInfo info(file);
    if (info.isDir())
        return "на этом месте папка";
    const QFileInfo folder(info.path());
    if (!folder.exists())
        return "нет папки " + quoted(info.path());
    if (!folder.isDir())
        return quoted(info.path()) + " — не папка";
    if (info.exists() && !info.isWritable())
        return "файл защищён от записи";
    if (!folder.isWritable())
        return "нет права на запись в папку " + quoted(info.path());
    return std::nullopt;
}

// The first problem of the request itself, before anything is drawn.
std::optional<std::string> requestProblem(std::span<const DecayPlot> plots, std::string_view path)
{
    if (plots.empty())
        return failure(path, "нет ни одного графика");
    if (!plotFormatOf(path)) {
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
    if (image.isNull())
        return {};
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
    {
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setSize(DecayChart::size);
        svg.setViewBox(QRect(QPoint(0, 0), DecayChart::size));
        svg.setResolution(dotsPerInch);
        // QSvgGenerator writes the title into the XML as it is.
        svg.setTitle(QString::fromStdString(plot.title).toHtmlEscaped());
        svg.setDescription(QStringLiteral("decayfit"));
        DecayChart chart(plot);
        QPainter painter;
        if (!painter.begin(&svg))
            return {};
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        chart.render(painter, QRectF(QPointF(0, 0), DecayChart::size));
    }
    return buffer.data();
}

QByteArray pdfBytes(std::span<const DecayPlot> plots)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter pdf(&buffer);
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                      QMarginsF(pdfMarginMillimetres, pdfMarginMillimetres,
                                                pdfMarginMillimetres, pdfMarginMillimetres),
                                      QPageLayout::Millimeter));
        pdf.setCreator(QStringLiteral("decayfit"));
        QStringList titles;
        for (const DecayPlot& plot : plots)
            titles << QString::fromStdString(plot.title);
        pdf.setTitle(titles.join(QStringLiteral(", ")));

        QPainter painter;
        if (!painter.begin(&pdf))
            return {};
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        const QRectF page(QPointF(0, 0), pdf.pageLayout().paintRectPixels(pdf.resolution()).size());
        for (std::size_t k = 0; k < plots.size(); ++k) {
            if (k > 0 && !pdf.newPage())
                return {};
            DecayChart chart(plots[k]);
            chart.render(painter, page);
        }
    }
    return buffer.data();
}

QByteArray summarySvgBytes(const SummaryPlot& plot, const SummaryChart& chart)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        const QSize size(SummaryChart::width, chart.height());
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setSize(size);
        svg.setViewBox(QRect(QPoint(0, 0), size));
        svg.setResolution(dotsPerInch);
        svg.setTitle(QString::fromStdString(plot.title).toHtmlEscaped());
        svg.setDescription(QStringLiteral("decayfit"));
        QPainter painter;
        if (!painter.begin(&svg))
            return {};
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        chart.paint(painter);
    }
    return buffer.data();
}

// A4 portrait pages, the picture's width across each, its rows cut to pages.
QByteArray summaryPdfBytes(const SummaryPlot& plot, const SummaryChart& chart)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter pdf(&buffer);
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                      QMarginsF(pdfMarginMillimetres, pdfMarginMillimetres,
                                                pdfMarginMillimetres, pdfMarginMillimetres),
                                      QPageLayout::Millimeter));
        pdf.setCreator(QStringLiteral("decayfit"));
        pdf.setTitle(QString::fromStdString(plot.title));
        QPainter painter;
        if (!painter.begin(&pdf))
            return {};
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        const QSizeF page = pdf.pageLayout().paintRectPixels(pdf.resolution()).size();
        const double scale = page.width() / SummaryChart::width;
        const int pageHeight = static_cast<int>(page.height() / scale);
        painter.scale(scale, scale);
        for (int k = 0; k < chart.pageCount(pageHeight); ++k) {
            if (k > 0 && !pdf.newPage())
                return {};
            chart.paintPage(painter, k, pageHeight);
        }
    }
    return buffer.data();
}

// The summary's picture in the format of its path; a failure's message.
std::optional<std::string> summaryBytes(const PlotRequest& request, QByteArray& bytes)
{
    const std::string& path = request.summaryPath;
    const std::optional<PlotFormat> format = plotFormatOf(path);
    if (!format)
        return failure(path, "вид файла узнаётся по его окончанию, нужно .svg, .png или .pdf");
    const SummaryChart chart(*request.summary);
    if (*format != PlotFormat::pdf && chart.height() > SummaryChart::maxHeight)
        return failure(path,
                       "в сводном графике " + std::to_string(request.summary->rows.size())
                           + " строк файлов, в одну картинку .svg или .png столько не входит; в "
                             ".pdf он разбивается на страницы");
    switch (*format) {
    case PlotFormat::png:
        bytes = pngBytesOf(QSize(SummaryChart::width, chart.height()),
                           [&chart](QPainter& painter) { chart.paint(painter); });
        break;
    case PlotFormat::svg:
        bytes = summarySvgBytes(*request.summary, chart);
        break;
    case PlotFormat::pdf:
        bytes = summaryPdfBytes(*request.summary, chart);
        break;
    }
    if (bytes.isEmpty())
        return failure(path, "внутренняя ошибка: сводный график не нарисован");
    return std::nullopt;
}

// The graphs' bytes, one file's at a time; a failure's message.
std::optional<std::string> plotBytes(const PlotRequest& request, std::size_t k, QByteArray& bytes)
{
    switch (*plotFormatOf(request.path)) {
    case PlotFormat::png:
        bytes = pngBytes(request.plots[k]);
        break;
    case PlotFormat::svg:
        bytes = svgBytes(request.plots[k]);
        break;
    case PlotFormat::pdf:
        bytes = pdfBytes(request.plots);
        break;
    }
    if (bytes.isEmpty())
        return failure(request.files[k], "внутренняя ошибка: график не нарисован");
    return std::nullopt;
}

}  // namespace

std::optional<std::string> writePlotFiles(std::span<const DecayPlot> plots, std::string_view path)
{
    std::vector<std::string> files;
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

std::optional<std::string> writePlotFiles(const PlotRequest& request)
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

    for (const std::string& name : names)
        if (const auto problem = obstacle(QString::fromStdString(name)))
            return failure(name, *problem);
    // Every file is written in full, and closed, before any of them is put in place.
    std::vector<ReplacementFile> replacements;
    replacements.reserve(names.size());
    try {
        for (std::size_t k = 0; k < names.size(); ++k) {
            QByteArray bytes;
            const bool isSummary = request.summary && k + 1 == names.size();
            if (auto problem =
                    isSummary ? summaryBytes(request, bytes) : plotBytes(request, k, bytes))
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

}  // namespace decayfit
