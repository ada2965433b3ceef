#include "fit/run/sample_text.h"

#include <memory>

#include "runtime/byte_streams.h"
#include "runtime/input_channel.h"
#include "runtime/run_time_error.h"

namespace decayfit {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

bool isSeparator(char c)
{
    return isBlank(c) || isLineEnd(c) || c == ',';
}

}  // namespace

std::optional<std::string> sampleItemProblem(std::string_view text)
{
    if (text.empty())
        return "пустая ячейка";
    for (const char c : text)
        if (isSeparator(c))
            return std::string("в ячейке не одно число: ") + (c == ',' ? "запятая" : "пробел")
                + " разделяет числа, а дробную часть отделяет точка";
    // The reader itself, on the cell alone: what it takes in a file, it takes here.
    try {
        InputChannel item(std::make_unique<TextSource>(std::string(text)), std::string());
        item.readSingle();
    } catch (const RunTimeError& error) {
        return error.details().reason;
    }
    return std::nullopt;
}

std::string sampleFileText(std::span<const SampleTextPair> pairs)
{
    std::string text = std::to_string(pairs.size()) + "\n";
    for (const SampleTextPair& pair : pairs)
        text += pair.time + "," + pair.intensity + "\n";
    return text;
}

std::vector<SampleFileItem> sampleFileItems(std::string_view text, std::size_t limit)
{
    std::vector<SampleFileItem> items;
    std::size_t at = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    long long line = 1;
    const auto skip = [&](auto isSkipped) {
        while (at < text.size() && isSkipped(text[at])) {
            // CR LF is one line end, and so is a CR or an LF alone.
            if (text[at] == '\n' || (text[at] == '\r' && text.substr(at + 1, 1) != "\n"))
                ++line;
            ++at;
        }
    };
    while (items.size() < limit) {
        skip([](char c) { return isBlank(c) || isLineEnd(c); });
        if (at == text.size())
            break;
        const std::size_t start = at;
        while (at < text.size() && !isSeparator(text[at]))
            ++at;
        items.push_back({std::string(text.substr(start, at - start)), line});
        // Blanks, then at most one comma close the item.
        skip(isBlank);
        if (at < text.size() && text[at] == ',')
            ++at;
    }
    return items;
}

}  // namespace decayfit
