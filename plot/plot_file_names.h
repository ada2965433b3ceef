// The graphs' file names: the format that a path's extension names, and the
// numbered file of each graph when several go to SVG or PNG files.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace decayfit {

// The output formats, chosen by the extension of the path, in any case. Every
// graph is laid out at 1200 x 800 pixels of 96 dpi: SVG at that size, PNG as
// 1200 x 800 pixels marked 96 dpi, PDF on A4 landscape pages, one graph a page.
enum class PlotFormat { svg, png, pdf };

// The text after the last dot of the path's last component ("" without a dot).
inline std::string_view plotPathExtension(std::string_view path)
{
    const std::string_view name = path.substr(path.find_last_of('/') + 1);
    const std::size_t dot = name.find_last_of('.');
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

// The format of a path: ".svg", ".png" or ".pdf" in any case; nothing otherwise.
inline std::optional<PlotFormat> plotFormatOf(std::string_view path)
{
    const std::string_view extension = plotPathExtension(path);
    const auto is = [extension](std::string_view lower) {
        if (extension.size() != lower.size())
            return false;
        for (std::size_t k = 0; k < lower.size(); ++k) {
            const char c = extension[k];
            if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != lower[k])
                return false;
        }
        return true;
    };
    if (is("svg"))
        return PlotFormat::svg;
    if (is("png"))
        return PlotFormat::png;
    if (is("pdf"))
        return PlotFormat::pdf;
    return std::nullopt;
}

// The file that plot `index` (from 0) of `count` goes to. A PDF holds every plot,
// one page each, in the path as given; so does an SVG or PNG path for a single
// plot. Several SVG or PNG plots go to one file each, numbered from 1 before the
// extension and zero-padded to the width of the count, so that the names sort
// in order: with 200 plots "out.png" becomes "out-001.png", ..., "out-200.png".
inline std::string plotFilePath(std::string_view path, std::size_t index, std::size_t count)
{
    if (count <= 1 || plotFormatOf(path) == PlotFormat::pdf)
        return std::string(path);
    const std::size_t nameStart = path.find_last_of('/') + 1;
    std::size_t stemEnd = path.find_last_of('.');
    if (stemEnd == std::string_view::npos || stemEnd < nameStart)
        stemEnd = path.size();
    const std::string number = std::to_string(index + 1);
    const std::size_t width = std::to_string(count).size();
    return std::string(path.substr(0, stemEnd)) + '-'
        + std::string(width > number.size() ? width - number.size() : 0, '0') + number
        + std::string(path.substr(stemEnd));
}

}  // namespace decayfit
