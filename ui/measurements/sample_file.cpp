/*
 * Turns a sample file into pairs of cell texts for the table, and writes files back whole. Opening
 * takes the stamp, reads the bytes, then uses them twice: the analysis gives the error, the item
 * list gives the pairs and the place of that error. A failed read is returned as an error with no
 * pairs, whereas a failed write throws to the caller.
 */
#include "ui/measurements/sample_file.h"

#include <charconv>
#include <span>
#include <sys/stat.h>

#include "fit/analysis/file_analysis.h"
#include "runtime/file_streams.h"
#include "runtime/run_time_error.h"

namespace decayfit {

namespace {

constexpr std::size_t mostSamples = 32767;

// The file's bytes, or the error that keeps them from being read.
std::string readWhole(const std::string& path, const std::string& name)
{
    const auto source = openInputFile(path);
    std::string bytes;
    char buffer[64 * 1024];
    for (;;) {
        const TransferResult result = source->read(buffer, sizeof buffer);
        if (result.error != 0)
            throw RunTimeError(ErrorCode::PathFileAccess,
                               ErrorDetails().inFile(name).because("прочитать нельзя: "
                                                                   + systemCause(result.error)));
        if (result.count == 0)
            return bytes;
        if (bytes.size() + result.count > largestOpenedFile)
            throw RunTimeError(ErrorCode::PathFileAccess,
                               ErrorDetails().inFile(name).because(
                                   "файл больше 64 МБ, а окно берёт файлы отсчётов до 64 МБ; "
                                   "подогнать его можно командой decayfit --fit"));
        bytes.append(buffer, result.count);
    }
}

// The count the first item gives, when it is one the reader takes.
std::optional<std::size_t> countOf(const std::string& item)
{
    int count = 0;
    const char* end = item.data() + item.size();
    const auto [stop, fault] = std::from_chars(item.data(), end, count);
    // The whole item must be a decimal integer from 2 to 32767: "12x" stops before its end and
    // "+5" does not parse, so both give nothing and the caller counts the pairs itself.
    if (fault != std::errc() || stop != end || count < 2 || count > static_cast<int>(mostSamples))
        return std::nullopt;
    return static_cast<std::size_t>(count);
}

}  // namespace

bool FileStamp::operator==(const FileStamp& other) const
{
    return device == other.device && inode == other.inode && size == other.size
        && modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
}

std::optional<FileStamp> fileStampOf(const std::string& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return std::nullopt;
    return FileStamp{status.st_dev, status.st_ino, status.st_size, status.st_mtim};
}

bool sameFile(const std::string& first, const std::string& second)
{
    const auto a = fileStampOf(first);
    const auto b = fileStampOf(second);
    // Device and inode together identify a file, so hard and symbolic links to it match; when
    // either stat fails the answer is false.
    return a && b && a->device == b->device && a->inode == b->inode;
}

OpenedSampleFile openSampleFile(const std::string& path, const std::string& name)
{
    OpenedSampleFile opened;
    // Taken before the read, so that a change made during it shows later as a different stamp.
    opened.stamp = fileStampOf(path);
    std::string bytes;
    try {
        bytes = readWhole(path, name);
    } catch (const RunTimeError& error) {
        opened.error = error.text();
        return opened;
    }
    const FileAnalysis analysis = analyseSampleText(name, bytes, {});
    // Text of another encoding (or no text at all) makes no cells.
    const bool text = bytes.find('\0') == std::string::npos;
    // One item more than the most pairs take tells that there are more.
    const std::vector<SampleFileItem> items =
        text ? sampleFileItems(bytes, 2 + 2 * mostSamples) : std::vector<SampleFileItem>{};
    if (!items.empty()) {
        // Item 0 is the count, and an odd item at the end still makes a pair with an empty
        // intensity. Six items hold 5 values, so 3 pairs are available; a count of 2 takes 2 pairs
        // and sets partlyRead (6 > 5), while a count of 10 is cut to 3.
        const std::size_t available = std::min((items.size() - 1 + 1) / 2, mostSamples);
        const std::size_t count = std::min(countOf(items[0].text).value_or(available), available);
        for (std::size_t k = 0; k < count; ++k)
            opened.pairs.push_back(
                {items[1 + 2 * k].text, 2 + 2 * k < items.size() ? items[2 + 2 * k].text : ""});
        opened.partlyRead = items.size() > 1 + 2 * count;
    }
    if (analysis.error) {
        opened.error = analysis.error->text();
        const long long item = analysis.error->details().item;
        // Items are numbered from 1 and item 1 is the count, so item 5 is pair 2, column 1. An
        // item outside the list adds no line or cell.
        if (item >= 1 && static_cast<std::size_t>(item) <= items.size()) {
            opened.error += " (строка " + std::to_string(items[item - 1].line) + ")";
            if (item >= 2) {
                opened.errorPair = static_cast<std::size_t>(item) / 2;
                opened.errorColumn = static_cast<int>((item - 2) % 2);
            }
        }
    }
    return opened;
}

void writeFileWhole(const std::string& path, const std::string& bytes)
{
    // The order matters: a throw from write or finish leaves before putInPlace runs.
    ReplacementFile file(path);
    file.write(bytes);
    file.finish();
    putInPlace(std::span(&file, 1));
}

}  // namespace decayfit
