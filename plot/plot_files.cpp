/*
 * Turns plots into finished image bytes in memory and then into files, and reports a failure as a
 * Russian message instead of throwing its own errors. The three-argument writePlotFiles() does the
 * work: it checks the request, sets up the Qt application, looks at each destination, then draws
 * and writes file after file and puts them in place together. The two-argument one only works out
 * the names first. The drawing functions share one convention: an empty byte array means that
 * drawing failed.
 */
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
#include <vector>

#include "plot/decay_chart.h"
#include "plot/offscreen_application.h"
#include "plot/plot_file_names.h"
#include "plot/png_writer.h"
#include "runtime/file_streams.h"
#include "runtime/run_time_error.h"

namespace decayfit {

namespace {

// Every graph is laid out in pixels of 96 dpi (DecayChart::size).
constexpr int dotsPerInch = 96;
// 96 / 0.0254 = 3779.5 dots, rounded up to a whole number.
constexpr int dotsPerMetre = 3780;  // 96 dpi
constexpr double pdfMarginMillimetres = 10.0;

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
std::optional<std::string> obstacle(const QString& file)
{
    const QFileInfo info(file);
    // Tested first, because a folder also exists and may be writable, so it would pass the tests
    // below.
    if (info.isDir())
        return "на этом месте папка";
    // For a bare name such as "out.png" path() is ".", so the working folder is tested.
    const QFileInfo folder(info.path());
    if (!folder.exists())
        return "нет папки " + quoted(info.path());
    // Catches a path that leads through a file, such as "notes.txt/out.png".
    if (!folder.isDir())
        return quoted(info.path()) + " — не папка";
    // Renaming over a file needs rights to its folder only, so without this test a read-only file
    // could be replaced.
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

// Returns the PNG of one plot, or an empty array when writePng() refuses or fails. Running out of
// memory there comes out as std::bad_alloc.
QByteArray pngBytes(const DecayPlot& plot)
{
    // writePng() takes this pixel format only.
    QImage image(DecayChart::size, QImage::Format_RGB32);
    // Set before painting: Qt converts font points to pixels by the device's resolution, and
    // writePng() copies these values into the file.
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
    // A new QImage has undefined pixels, so the background must be filled.
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the image is read for encoding.
        DecayChart chart(plot);
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        chart.render(painter, QRectF(image.rect()));
    }
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    if (!writePng(image, buffer))
        return {};
    return buffer.data();
}

// Returns the SVG of one plot, or an empty array when painting cannot begin.
QByteArray svgBytes(const DecayPlot& plot)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        // The generator writes the document to the buffer when the painter ends, so both live in
        // this block and the buffer is read after it.
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setSize(DecayChart::size);
        // A view box equal to the size makes one drawing unit one pixel.
        svg.setViewBox(QRect(QPoint(0, 0), DecayChart::size));
        // Qt derives the physical size from this: 1200 pixels * 25.4 / 96 = 317.5 mm wide.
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

// Returns one document with a page for each plot, or an empty array when painting cannot begin or
// a page cannot be added.
QByteArray pdfBytes(std::span<const DecayPlot> plots)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        // The end of the document is written when the painter ends, which this block brings about
        // before the buffer is read.
        QPdfWriter pdf(&buffer);
        // Set before painting begins, so that it holds from the first page on. A4 landscape is 297
        // x 210 mm, which leaves 277 x 190 mm inside the margins.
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
        // The painter's origin already lies inside the margins, so only the size of the paint area
        // is used; its offset would count the margins twice.
        const QRectF page(QPointF(0, 0), pdf.pageLayout().paintRectPixels(pdf.resolution()).size());
        for (std::size_t k = 0; k < plots.size(); ++k) {
            // begin() has opened the first page, so three plots need two calls.
            if (k > 0 && !pdf.newPage())
                return {};
            DecayChart chart(plots[k]);
            chart.render(painter, page);
        }
    }
    return buffer.data();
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

// `path` decides the format and appears in messages about the request; the bytes go to `files`,
// whose own extensions are not compared with it.
std::optional<std::string> writePlotFiles(std::span<const DecayPlot> plots, std::string_view path,
                                          std::span<const std::string> files)
{
    if (auto problem = requestProblem(plots, path))
        return problem;
    // requestProblem() has already turned away a path without a format, so there is a value to
    // take.
    const PlotFormat format = *plotFormatOf(path);
    const std::size_t fileCount = format == PlotFormat::pdf ? 1 : plots.size();
    if (files.size() != fileCount)
        return failure(path,
                       "внутренняя ошибка: " + std::to_string(files.size()) + " имён файлов для "
                           + std::to_string(fileCount));

    // Made before any chart or painter and declared first, so that it outlives them all.
    OffscreenApplication application;
    if (application.error())
        return failure(path, *application.error());

    // Every file is written in full, and closed, before any of them is put in place.
    std::vector<ReplacementFile> replacements;
    replacements.reserve(fileCount);
    // All names are checked before the first chart is drawn, so a bad last name costs no drawing.
    // Things may still change afterwards; the writing below reports that by a RunTimeError.
    for (const std::string& name : files) {
        if (const auto problem = obstacle(QString::fromStdString(name)))
            return failure(name, *problem);
    }
    // Only errors of the file functions become messages here; std::bad_alloc passes on to the
    // caller.
    try {
        for (std::size_t k = 0; k < fileCount; ++k) {
            const std::string& name = files[k];
            QByteArray bytes;
            switch (format) {
            case PlotFormat::png:
                bytes = pngBytes(plots[k]);
                break;
            case PlotFormat::svg:
                bytes = svgBytes(plots[k]);
                break;
            case PlotFormat::pdf:
                // fileCount is 1 for a PDF, so this runs once and takes every plot.
                bytes = pdfBytes(plots);
                break;
            }
            if (bytes.isEmpty())
                return failure(name, "внутренняя ошибка: график не нарисован");
            replacements.emplace_back(name);
            replacements.back().write(
                std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
            replacements.back().finish();
        }
        // Reached only when every file is finished: a failure in the loop leaves before anything
        // is put in place.
        putInPlace(replacements);
    } catch (const RunTimeError& error) {
        // The file named comes from the error, since putInPlace() handles several and the loop's
        // name is gone.
        return failure(error);
    }
    return std::nullopt;
}

}  // namespace decayfit
