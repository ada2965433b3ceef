#include "channels.h"

#include <filesystem>
#include <system_error>

#include "cp1251.h"
#include "run_time_error.h"

namespace decayfit {

namespace {

constexpr std::size_t chunkSize = 64 * 1024;
constexpr std::size_t shownLimit = 40;      // characters of an item quoted in a message
constexpr std::size_t pendingLimit = 1 << 20;  // flush early past this many bytes

std::string inQuotes(const std::string& name)
{
    return "«" + name + "»";
}

bool isBlank(int c)
{
    return c == ' ' || c == '\t';
}

bool isLineEnd(int c)
{
    return c == '\r' || c == '\n';
}

bool isSeparator(int c)
{
    return c == ',' || isBlank(c) || isLineEnd(c);
}

// A byte of an item as it may be shown: printable ASCII as it is, other
// bytes through Windows-1251 (the code page of such files), control bytes
// as \xHH so that a binary file still gives a readable message.
void appendShown(std::string& shown, unsigned char byte)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    if (byte >= 0x20 && byte != 0x7F) {
        std::string text = cp1251ByteToUtf8(byte);
        if (!text.empty() && byte != 0xA0 && byte != 0xAD) {
            shown += text;
            return;
        }
    }
    shown += "\\x";
    shown += hex[byte >> 4];
    shown += hex[byte & 0xF];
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

int InputChannel::peek()
{
    if (pos_ == buffer_.size()) {
        if (eof_ || !file_)
            return EOF;
        buffer_.resize(chunkSize);
        const std::size_t got = std::fread(buffer_.data(), 1, chunkSize, file_.get());
        buffer_.resize(got);
        pos_ = 0;
        if (got < chunkSize) {
            if (std::ferror(file_.get()))
                throw RunTimeError(ErrorCode::PathFileAccess,
                                   "ошибка чтения файла " + inQuotes(name_));
            eof_ = true;
        }
        if (got == 0)
            return EOF;
    }
    return static_cast<unsigned char>(buffer_[pos_]);
}

int InputChannel::get()
{
    const int c = peek();
    if (c != EOF)
        ++pos_;
    return c;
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
    while (isBlank(peek()) || isLineEnd(peek()))
        get();
}

void InputChannel::skipSeparatorAfter()
{
    // Blanks, then at most one comma: the comma closes this item, so that
    // two commas in a row leave an empty item, which is an error.
    while (isBlank(peek()))
        get();
    if (peek() == ',')
        get();
}

NumberItem InputChannel::readItem(std::string& shown)
{
    skipSeparatorsBefore();
    if (peek() == EOF)
        throw RunTimeError(ErrorCode::InputPastEnd,
                           "чтение за концом файла " + inQuotes(name_)
                               + (items_ == 0 ? std::string(": файл пуст")
                                              : ": файл закончился после " + std::to_string(items_)
                                                    + "-го элемента, а нужны ещё числа"));
    ++items_;
    NumberItem item;
    std::size_t length = 0;
    while (peek() != EOF && !isSeparator(peek())) {
        const auto byte = static_cast<unsigned char>(get());
        item.add(static_cast<char>(byte));
        if (length++ < shownLimit)
            appendShown(shown, byte);
    }
    if (length > shownLimit)
        shown += "…";
    skipSeparatorAfter();
    return item;
}

void InputChannel::badItem(const std::string& shown, const char* expected) const
{
    const std::string text = shown.empty() ? "пустой элемент" : inQuotes(shown);
    throw RunTimeError(ErrorCode::TypeMismatch,
                       "в файле " + inQuotes(name_) + " элемент " + std::to_string(items_) + " ("
                           + text + ") — не " + expected);
}

std::int16_t InputChannel::readInteger16()
{
    std::string shown;
    const NumberItem item = readItem(shown);
    if (!item.valid())
        badItem(shown, "число");
    const auto value = item.toInteger16();
    if (!value)
        badItem(shown, "целое число от -32768 до 32767");
    return *value;
}

float InputChannel::readSingle()
{
    std::string shown;
    const NumberItem item = readItem(shown);
    if (!item.valid())
        badItem(shown, "число");
    const auto value = item.toSingle();
    if (!value)
        throw RunTimeError(ErrorCode::Overflow,
                           "в файле " + inQuotes(name_) + " элемент " + std::to_string(items_) + " ("
                               + inQuotes(shown)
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
                           "файл " + inQuotes(fileName)
                               + " создать или открыть для записи нельзя");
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
OutputChannel& OutputChannel::operator=(OutputChannel&&) noexcept = default;

OutputChannel::~OutputChannel()
{
    flushNoThrow();
}

void OutputChannel::writeLine(std::string_view text)
{
    if (!open_)
        throw RunTimeError(ErrorCode::PathFileAccess,
                           "файл " + inQuotes(name_) + " закрыт: запись невозможна");
    pending_ += utf8ToCp1251(text);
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
