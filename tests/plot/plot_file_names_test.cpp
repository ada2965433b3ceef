/*
 * Checks how an output path decides a plot's format and the name of each picture's file. Both
 * functions are called with paths as plain text, and no file is created here. Each function has
 * its own table of cases, fed row by row to a parameterised test that compares the result with the
 * value expected in that row. The tables share no state, so a row can be added to one without
 * regard to the other.
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "plot/plot_file_names.h"

using namespace decayfit;

namespace {

// An empty format means that the path names none of the known formats.
struct FormatCase {
    const char* name;
    const char* path;
    std::optional<PlotFormat> format;
};

void PrintTo(const FormatCase& c, std::ostream* os)
{
    *os << c.name;
}

class PlotFormatOf : public ::testing::TestWithParam<FormatCase> {};

TEST_P(PlotFormatOf, ComesFromTheLastExtension)
{
    EXPECT_EQ(plotFormatOf(GetParam().path), GetParam().format);
}

// Only the text after the last dot of the last path component counts, in either case of letters.
// So "out.png.txt" has no format, nor has "plots.png/out", whose dot belongs to the folder, while
// a bare ".pdf" does have one.
INSTANTIATE_TEST_SUITE_P(
    Paths, PlotFormatOf,
    ::testing::Values(FormatCase{"svg", "out.svg", PlotFormat::svg},
                      FormatCase{"png", "plots/out.png", PlotFormat::png},
                      FormatCase{"pdf", "/tmp/a b/out.pdf", PlotFormat::pdf},
                      FormatCase{"upper_case", "OUT.PNG", PlotFormat::png},
                      FormatCase{"mixed_case", "out.SvG", PlotFormat::svg},
                      FormatCase{"hidden_name", ".pdf", PlotFormat::pdf},
                      FormatCase{"several_dots", "run.1.png", PlotFormat::png},
                      FormatCase{"other_extension", "out.jpg", std::nullopt},
                      FormatCase{"extension_after_ours", "out.png.txt", std::nullopt},
                      FormatCase{"longer_extension", "out.pngx", std::nullopt},
                      FormatCase{"shorter_extension", "out.pn", std::nullopt},
                      FormatCase{"no_extension", "out", std::nullopt},
                      FormatCase{"trailing_dot", "out.", std::nullopt},
                      FormatCase{"dot_only_in_folder", "plots.png/out", std::nullopt},
                      FormatCase{"empty", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Here index counts from zero and count is the number of pictures written together.
struct FileCase {
    const char* name;
    const char* path;
    std::size_t index;
    std::size_t count;
    const char* file;
};

void PrintTo(const FileCase& c, std::ostream* os)
{
    *os << c.name;
}

class PlotFilePath : public ::testing::TestWithParam<FileCase> {};

TEST_P(PlotFilePath, NumbersSeveralPicturesFromOne)
{
    const FileCase& c = GetParam();
    EXPECT_EQ(plotFilePath(c.path, c.index, c.count), c.file);
}

// The number is index + 1, padded with zeros to the width of count and put before the last
// extension: index 8 of 10 gives "g-09.png", index 0 of 200 gives "g-001.png". A single picture
// keeps the path as given. So does a PDF whatever the count, since it holds all the pictures.
INSTANTIATE_TEST_SUITE_P(
    Paths, PlotFilePath,
    ::testing::Values(FileCase{"single_png_as_given", "out.png", 0, 1, "out.png"},
                      FileCase{"first_of_two", "out.png", 0, 2, "out-1.png"},
                      FileCase{"second_of_two", "out.png", 1, 2, "out-2.png"},
                      FileCase{"twelfth_svg", "plots/run.svg", 11, 12, "plots/run-12.svg"},
                      FileCase{"first_of_twelve_padded", "plots/run.svg", 0, 12,
                               "plots/run-01.svg"},
                      FileCase{"ninth_of_ten_padded", "g.png", 8, 10, "g-09.png"},
                      FileCase{"tenth_of_ten", "g.png", 9, 10, "g-10.png"},
                      FileCase{"first_of_200", "g.png", 0, 200, "g-001.png"},
                      FileCase{"twentieth_of_200", "g.png", 19, 200, "g-020.png"},
                      FileCase{"last_of_200", "g.png", 199, 200, "g-200.png"},
                      FileCase{"first_of_10000", "g.svg", 0, 10000, "g-00001.svg"},
                      FileCase{"case_kept", "OUT.PNG", 2, 3, "OUT-3.PNG"},
                      FileCase{"dot_in_folder", "a.b/out.svg", 0, 2, "a.b/out-1.svg"},
                      FileCase{"several_dots", "run.1.png", 1, 2, "run.1-2.png"},
                      FileCase{"hidden_name", "plots/.png", 0, 2, "plots/-1.png"},
                      FileCase{"pdf_holds_all", "out.pdf", 1, 3, "out.pdf"},
                      FileCase{"pdf_upper_case", "OUT.PDF", 0, 2, "OUT.PDF"},
                      FileCase{"no_extension", "a.b/out", 1, 2, "a.b/out-2"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
