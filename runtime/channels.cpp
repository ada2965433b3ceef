#include "channels.h"

#include <charconv>
#include <filesystem>
#include <system_error>
#include <utility>

#include "cp1251.h"
#include "run_time_error.h"

namespace decayfit {

namespace {

constexpr std::size_t chunkSize = std::size_t{64} * 1024;
constexpr std::size_t shownLimit = 40;  // characters of an item quoted in a message
// Flush early past this many bytes. The buffer lives as long as its channel
// (the window's report: the whole program), so it is kept small: a 1 MiB
// one stayed resident after a run, and as it grew it raised malloc's mmap
// threshold, so that what the run freed later stayed in the heap too.
// Writes of 64 KiB cost no measurable time.
constexpr std::size_t pendingLimit = std::size_t{64} * 1024;

std::string inQuotes(const std::string& name)
{
    return "«" + name + "»";
}

constexpr bool isBlank(int c)
{
    return c == ' ' || c == '\t';
}

constexpr bool isLineEnd(int c)
{
    return c == '\r' || c == '\n';
}

constexpr bool isSeparator(int c)
{
    return c == ',' || isBlank(c) || isLineEnd(c);
}

// Byte classes for the scan of an item: what ends it, and what a plain
// decimal may hold.
struct ByteClasses {
    std::array<bool, 256> separator{};
    std::array<bool, 256> plain{};
    constexpr ByteClasses()
    {
        for (int c = 0; c < 256; ++c) {
            separator[static_cast<std::size_t>(c)] = isSeparator(c);
            plain[static_cast<std::size_t>(c)] =
                (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E';
        }
    }
};
constexpr ByteClasses byteClasses;

// Where the item that starts at `begin` ends within [begin, end).
const char* itemEnd(const char* begin, const char* end)
{
    while (begin != end && !byteClasses.separator[static_cast<unsigned char>(*begin)])
        ++begin;
    return begin;
}

// An item as a message shows it: printable ASCII and well-formed UTF-8 as
// they are, every other byte as \xHH, so that a binary file still gives a
// readable message.
std::string shownText(std::string_view bytes, bool cut)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string shown;
    std::size_t i = 0;
    // Counted in shown characters, an escape as its four: a quote never
    // grows wider than the limit, whatever the bytes.
    for (std::size_t width = 0; i < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        const std::size_t length = byte >= 0x80 ? utf8SequenceLength(bytes.substr(i)) : 1;
        const bool plain = length > 1 || (byte >= 0x20 && byte < 0x7F);
        const std::size_t cost = plain ? 1 : 4;
        if (width + cost > shownLimit)
            break;
        width += cost;
        if (length > 1) {
            shown.append(bytes.substr(i, length));
            i += length;
            continue;
        }
        if (plain) {
            shown += static_cast<char>(byte);
        } else {
            shown += "\\x";
            shown += hex[byte >> 4];
            shown += hex[byte & 0xF];
        }
        ++i;
    }
    if (cut || i < bytes.size())
        shown += "…";
    return shown;
}

bool isPlainDigit(char c)
{
    return c >= '0' && c <= '9';
}

}  // namespace

InputChannel::InputChannel(const std::string& fileName) : name_(fileName)
{
    std::error_code ec;
    const auto status = std::filesystem::status(fileName, ec);
    if (!std::filesystem::exists(status))
        throw RunTimeError(ErrorCode::FileNotFound,
                           "файл " + inQuotes(fileName) + " не найден в рабочей папке");
    if (std::filesystem::is_directory(status))
        throw RunTimeError(ErrorCode::PathFileAccess,
                           "файл " + inQuotes(fileName) + " открыть нельзя: это папка");
    file_.reset(std::fopen(fileName.c_str(), "rb"));
    if (!file_)
        throw RunTimeError(ErrorCode::PathFileAccess,
                           "файл " + inQuotes(fileName) + " открыть для чтения нельзя");
}

InputChannel InputChannel::fromBytes(std::string name, std::string bytes)
{
    InputChannel channel;
    channel.name_ = std::move(name);
    channel.buffer_ = std::move(bytes);
    channel.eof_ = true;
    return channel;
}

InputChannel::InputChannel(InputChannel&&) noexcept = default;
InputChannel& InputChannel::operator=(InputChannel&&) noexcept = default;
InputChannel::~InputChannel() = default;

void InputChannel::close()
{
    file_.reset();
    buffer_.clear();
    pos_ = 0;
    eof_ = true;
}

int InputChannel::refill()
{
    if (eof_ || !file_)
        return EOF;
    buffer_.resize(chunkSize);
    const std::size_t got = std::fread(buffer_.data(), 1, chunkSize, file_.get());
    buffer_.resize(got);
    pos_ = 0;
    if (got < chunkSize) {
        if (std::ferror(file_.get()))
            throw RunTimeError(ErrorCode::PathFileAccess, "ошибка чтения файла " + inQuotes(name_));
        eof_ = true;
    }
    return got == 0 ? EOF : static_cast<unsigned char>(buffer_[0]);
}

void InputChannel::skipSeparatorsBefore()
{
    if (!started_) {
        started_ = true;
        // A byte-order mark that an editor may put at the start of the file.
        static constexpr unsigned char bom[] = {0xEF, 0xBB, 0xBF};
        if (peek() == bom[0]) {
            const std::size_t at = pos_;
            if (buffer_.size() - at >= 3 && static_cast<unsigned char>(buffer_[at + 1]) == bom[1]
                && static_cast<unsigned char>(buffer_[at + 2]) == bom[2])
                pos_ += 3;
        }
    }
    for (int c = peek(); isBlank(c) || isLineEnd(c); c = peek())
        ++pos_;
}

void InputChannel::skipSeparatorAfter()
{
    // Blanks, then at most one comma: the comma closes this item, so that
    // two commas in a row leave an empty item, which is an error.
    while (isBlank(peek()))
        ++pos_;
    if (peek() == ',')
        ++pos_;
}

void InputChannel::readItem(Item& item)
{
    skipSeparatorsBefore();
    if (peek() == EOF)
        throw RunTimeError(ErrorCode::InputPastEnd,
                           "чтение за концом файла " + inQuotes(name_)
                               + (items_ == 0 ? std::string(": файл пуст")
                                              : ": файл закончился после " + std::to_string(items_)
                                          + "-го элемента, а нужны ещё числа"));
    ++items_;
    // Scans the buffer in runs, so that an item costs a loop over its bytes;
    // only an item longer than the head goes through NumberItem as it is read.
    // The head holds a copy, as skipping what follows may refill the buffer.
    while (peek() != EOF) {
        const char* begin = buffer_.data() + pos_;
        const char* end = buffer_.data() + buffer_.size();
        const char* stop = itemEnd(begin, end);
        const auto run = std::string_view(begin, static_cast<std::size_t>(stop - begin));
        pos_ += run.size();
        if (item.length < Item::headCapacity) {
            const std::size_t room = Item::headCapacity - item.length;
            std::copy_n(run.data(), std::min(room, run.size()), item.head.begin() + item.length);
        }
        const bool wasWhole = item.whole();
        item.length += run.size();
        if (!item.whole()) {
            if (wasWhole) {
                // Crossing the head: feed what the head holds of earlier runs, then this run.
                item.number.emplace();
                const std::size_t before = item.length - run.size();
                for (std::size_t i = 0; i < before; ++i)
                    item.number->add(item.head[i]);
            }
            for (const char c : run)
                item.number->add(c);
        }
        item.text = std::string_view(item.head.data(), std::min(item.length, Item::headCapacity));
        if (stop != end)
            break;
    }
    skipSeparatorAfter();
}

NumberItem InputChannel::Item::parsed() const
{
    if (number)
        return *number;
    NumberItem n;
    for (const char c : text)
        n.add(c);
    return n;
}

void InputChannel::badItem(const Item& item, const char* expected) const
{
    const std::string text =
        item.length == 0 ? "пустой элемент" : inQuotes(shownText(item.text, !item.whole()));
    throw RunTimeError(ErrorCode::TypeMismatch,
                       "в файле " + inQuotes(name_) + " элемент " + std::to_string(items_) + " ("
                           + text + ") — не " + expected);
}

std::int16_t InputChannel::readInteger16()
{
    Item item;
    readItem(item);
    if (item.whole()) {
        // Plain whole numbers, the usual count, go straight through from_chars.
        std::string_view text = item.text;
        if (!text.empty() && text.front() == '+' && text.size() > 1 && isPlainDigit(text[1]))
            text.remove_prefix(1);
        int value = 0;
        const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (ec == std::errc() && ptr == text.data() + text.size() && value >= INT16_MIN
            && value <= INT16_MAX)
            return static_cast<std::int16_t>(value);
    }
    const NumberItem number = item.parsed();
    if (!number.valid())
        badItem(item, "число");
    const auto value = number.toInteger16();
    if (!value)
        badItem(item, "целое число от -32768 до 32767");
    return *value;
}

bool InputChannel::readPlainSingle(float& value)
{
    // The usual item, a short plain decimal wholly in the buffer, is parsed
    // in place; anything else is left for the long way, which starts over.
    skipSeparatorsBefore();
    const char* begin = buffer_.data() + pos_;
    const char* end = buffer_.data() + buffer_.size();
    const char* stop = itemEnd(begin, end);
    if (stop == begin || (stop == end && !eof_))
        return false;
    const char* first = begin;
    if (*first == '+' && stop - first > 1 && first[1] != '-' && first[1] != '+')
        ++first;
    for (const char* p = first; p != stop; ++p)
        if (!byteClasses.plain[static_cast<unsigned char>(*p)])
            return false;
    const auto [ptr, ec] = std::from_chars(first, stop, value);
    if (ec != std::errc() || ptr != stop)
        return false;
    ++items_;
    pos_ = static_cast<std::size_t>(stop - buffer_.data());
    skipSeparatorAfter();
    return true;
}

float InputChannel::readSingle()
{
    if (float value = 0; readPlainSingle(value))
        return value;
    Item item;
    readItem(item);
    const NumberItem number = item.parsed();
    if (!number.valid())
        badItem(item, "число");
    const auto value = number.toSingle();
    if (!value)
        throw RunTimeError(
            ErrorCode::Overflow,
            "в файле " + inQuotes(name_) + " элемент " + std::to_string(items_) + " ("
                + inQuotes(shownText(item.text, !item.whole()))
                + ") вне диапазона чисел одинарной точности (до 3.402823E+38 по модулю)");
    return *value;
}

void InputChannel::readSingles(float& first, float& second)
{
    first = readSingle();
    second = readSingle();
}

OutputChannel::OutputChannel(const std::string& fileName) : name_(fileName)
{
    std::error_code ec;
    if (std::filesystem::is_directory(fileName, ec))
        throw RunTimeError(ErrorCode::PathFileAccess,
                           "файл " + inQuotes(fileName) + " создать нельзя: на его месте папка");
    file_.reset(std::fopen(fileName.c_str(), "wb"));
    if (!file_)
        throw RunTimeError(ErrorCode::PathFileAccess,
                           "файл " + inQuotes(fileName) + " создать или открыть для записи нельзя");
    open_ = true;
}

OutputChannel OutputChannel::inMemory(std::string name)
{
    OutputChannel channel;
    channel.name_ = std::move(name);
    channel.open_ = true;
    return channel;
}

OutputChannel::OutputChannel(OutputChannel&&) noexcept = default;

OutputChannel& OutputChannel::operator=(OutputChannel&& other) noexcept
{
    if (this != &other) {
        // The replaced channel ends as if closed: its lines stay in its file.
        flushNoThrow();
        name_ = std::move(other.name_);
        file_ = std::move(other.file_);
        pending_ = std::move(other.pending_);
        memory_ = std::move(other.memory_);
        open_ = std::exchange(other.open_, false);
    }
    return *this;
}

OutputChannel::~OutputChannel()
{
    flushNoThrow();
}

void OutputChannel::writeLine(std::string_view text)
{
    if (!open_)
        throw RunTimeError(ErrorCode::PathFileAccess,
                           "файл " + inQuotes(name_) + " закрыт: запись невозможна");
    appendCp1251(pending_, text);
    pending_ += "\r\n";
    if (pending_.size() > pendingLimit)
        flush();
}

void OutputChannel::flush()
{
    if (pending_.empty() && !file_)
        return;
    if (!file_) {
        memory_ += pending_;
        pending_.clear();
        return;
    }
    const std::size_t written = std::fwrite(pending_.data(), 1, pending_.size(), file_.get());
    const bool ok = written == pending_.size() && std::fflush(file_.get()) == 0;
    pending_.erase(0, written);
    if (!ok)
        throw RunTimeError(ErrorCode::DiskFull,
                           "запись в файл " + inQuotes(name_)
                               + " не удалась: диск заполнен или недоступен");
}

void OutputChannel::flushNoThrow() noexcept
{
    try {
        flush();
    } catch (...) {
        // Nothing more can be done for these lines at this point.
    }
}

void OutputChannel::close()
{
    if (!open_)
        return;
    flush();
    open_ = false;
    if (file_) {
        std::FILE* f = file_.release();
        if (std::fclose(f) != 0)
            throw RunTimeError(ErrorCode::DiskFull,
                               "запись в файл " + inQuotes(name_)
                                   + " не удалась: диск заполнен или недоступен");
    }
}

}  // namespace decayfit
