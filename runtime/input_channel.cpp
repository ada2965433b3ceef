#include "runtime/input_channel.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <system_error>
#include <utility>

#include "runtime/file_streams.h"
#include "runtime/number_item.h"
#include "runtime/run_time_error.h"
#include "runtime/shown_text.h"

namespace decayfit {

namespace {

// The double of a plain decimal ("38894", "0.3", "-12.75") and whether it is
// whole: no exponent and at most 15 digits, so that the digits as an integer
// and the power of ten are exact doubles and one division rounds correctly
// (Clinger's fast path). Anything else is from_chars's. Kept for the --fit
// benchmark against the plain program, where from_chars and the look for a
// whole number took a fifth of the run (bench/README.md).
std::optional<ExactItem> plainDecimal(std::string_view text)
{
    static constexpr std::uint64_t powersOfTen[] = {1,
                                                    10,
                                                    100,
                                                    1000,
                                                    10000,
                                                    100000,
                                                    1000000,
                                                    10000000,
                                                    100000000,
                                                    1000000000,
                                                    10000000000,
                                                    100000000000,
                                                    1000000000000,
                                                    10000000000000,
                                                    100000000000000,
                                                    1000000000000000};
    constexpr std::size_t maxDigits = 15;
    const bool negative = !text.empty() && text.front() == '-';
    const std::size_t start = negative ? 1 : 0;
    std::uint64_t digits = 0;
    std::size_t point = text.size();
    for (std::size_t i = start; i < text.size(); ++i) {
        const auto digit = static_cast<unsigned>(text[i]) - '0';
        if (digit < 10)
            digits = digits * 10 + digit;
        else if (text[i] == '.' && point == text.size())
            point = i;
        else
            return std::nullopt;
    }
    const std::size_t decimals = point == text.size() ? 0 : text.size() - point - 1;
    const std::size_t count = text.size() - start - (point == text.size() ? 0 : 1);
    if (count == 0 || count > maxDigits)
        return std::nullopt;
    const auto scale = powersOfTen[decimals];
    const double magnitude = static_cast<double>(digits) / static_cast<double>(scale);
    return ExactItem{negative ? -magnitude : magnitude, digits % scale == 0};
}

// Whether an item's text is a whole number, given its double `value`. A
// double with a fraction has a text with one. A whole double is whole text
// when that is plain digits; a point or an exponent needs a look at the
// digits ("800.0000000000000001" reads as 800).
bool isWholeText(std::string_view text, double value)
{
    for (const char c : text)
        if (c == '.' || c == 'e' || c == 'E') {
            if (value != std::trunc(value))
                return false;
            NumberItem number;
            for (const char d : text)
                number.add(d);
            return number.isWhole();
        }
    return true;
}

// Bytes of an item kept for its message: its shown characters, of up to 4 bytes each.
constexpr std::size_t headCapacity = 4 * itemShownLimit;

// What a byte means to the scan of an item: part of a number, the end of
// the item, or a byte that no number holds.
enum class ByteClass : unsigned char { Number, Separator, Other };

constexpr std::array<ByteClass, 256> byteClasses = [] {
    std::array<ByteClass, 256> classes{};
    for (int c = 0; c < 256; ++c) {
        const bool number =
            (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E';
        const bool separator = c == ',' || c == ' ' || c == '\t' || c == '\r' || c == '\n';
        classes[static_cast<std::size_t>(c)] = number ? ByteClass::Number
            : separator                               ? ByteClass::Separator
                                                      : ByteClass::Other;
    }
    return classes;
}();

ByteClass classOf(char c)
{
    return byteClasses[static_cast<unsigned char>(c)];
}

constexpr bool isBlank(int c)
{
    return c == ' ' || c == '\t';
}

constexpr bool isLineEnd(int c)
{
    return c == '\r' || c == '\n';
}

}  // namespace

// Reads items from the source through one buffer. An item is looked at
// where it lies in the buffer; only one longer than the whole buffer is
// streamed through NumberItem, which needs bounded memory for any length.
class InputChannel::Reader {
public:
    Reader(std::unique_ptr<ByteSource> source, std::string name)
        : name_(std::move(name)), source_(std::move(source)), buffer_(new char[chunkSize])
    {}

    std::int16_t readInteger16(std::string_view expected);
    float readSingle();

    void collectExact(std::vector<ExactItem>* items) noexcept { exactItems_ = items; }
    const std::string& name() const noexcept { return name_; }
    long long items() const noexcept { return items_; }
    const std::string& underflowed() const noexcept { return underflowed_; }
    // From a pipe or a terminal only what has come is looked at: its writer
    // may keep it open, and the results are not to wait for it.
    bool hasMoreItems()
    {
        const bool readOn = source_ && !source_->mayWait();
        for (;;) {
            while (position_ < end_ && classOf(buffer_[position_]) == ByteClass::Separator)
                ++position_;
            if (position_ < end_)
                return true;
            if (!readOn || !refill())
                return false;
        }
    }
    void close()
    {
        source_.reset();
        eof_ = true;
        position_ = end_ = 0;
    }

private:
    // An item: its text where it lies in the buffer (valid until the next
    // read), or, for one longer than the buffer, a copy of its start and
    // its number.
    // An item longer than the buffer: its first bytes, for the message, and
    // its number as it was streamed.
    struct LongItem {
        std::string head;
        NumberItem number;
    };
    // Apart, so that the usual item costs no string and no NumberItem.
    struct Item {
        std::string_view text;
        std::unique_ptr<LongItem> streamed;

        std::string_view shown() const
        {
            return streamed ? std::string_view(streamed->head) : text;
        }
    };

    Item nextItem();
    Item streamLongItem();
    void finishItem();
    [[noreturn]] void noNumber();
    [[noreturn]] void badItem(std::string_view text, bool cut, std::string_view expected) const;
    [[noreturn]] void tooLarge(std::string_view text, bool cut) const;
    void noteUnderflow(const NumberItem& number, float value, std::string_view text, bool cut);
    void collectExact(const NumberItem& number);
    void collectExact(std::string_view text);
    bool collectExactAsSingle(std::string_view text, float& single);

    int peek()
    {
        if (position_ < end_)
            return static_cast<unsigned char>(buffer_[position_]);
        return refill() ? static_cast<unsigned char>(buffer_[position_]) : EOF;
    }
    bool refill();
    std::size_t compact();
    bool readMore();
    void skipSeparatorsBefore();
    void checkStartOfFile();

    std::string name_;
    std::unique_ptr<ByteSource> source_;
    std::unique_ptr<char[]> buffer_;
    std::size_t position_ = 0;  // the next byte to look at
    std::size_t end_ = 0;       // bytes of the buffer that hold data
    bool eof_ = false;
    bool started_ = false;
    bool commaMayFollow_ = false;  // the last item met the end of what was read
    long long items_ = 0;
    std::string underflowed_;  // the last single's item, quoted, when it underflowed to 0
    std::vector<ExactItem>* exactItems_ = nullptr;
};

bool InputChannel::Reader::readMore()
{
    if (eof_ || !source_ || end_ == chunkSize)
        return false;
    const TransferResult result = source_->read(buffer_.get() + end_, chunkSize - end_);
    if (result.error != 0)
        throw RunTimeError(
            ErrorCode::PathFileAccess,
            ErrorDetails().inFile(name_).because("прочитать нельзя: " + systemCause(result.error)));
    if (result.count == 0) {
        eof_ = true;
        return false;
    }
    end_ += result.count;
    return true;
}

// Moves the unread bytes to the buffer's start; returns by how much.
std::size_t InputChannel::Reader::compact()
{
    const std::size_t shift = position_;
    if (shift > 0) {
        std::memmove(buffer_.get(), buffer_.get() + shift, end_ - shift);
        end_ -= shift;
        position_ = 0;
    }
    return shift;
}

bool InputChannel::Reader::refill()
{
    compact();
    return readMore();
}

void InputChannel::Reader::checkStartOfFile()
{
    started_ = true;
    while (end_ - position_ < 4 && refill()) {
    }
    const auto at = [this](std::size_t i) {
        return position_ + i < end_ ? static_cast<unsigned char>(buffer_[position_ + i]) : -1;
    };
    // A byte-order mark that an editor may put at the start of a UTF-8 file.
    if (at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF) {
        position_ += 3;
        return;
    }
    const bool utf32 = (at(0) == 0xFF && at(1) == 0xFE && at(2) == 0 && at(3) == 0)
        || (at(0) == 0 && at(1) == 0 && at(2) == 0xFE && at(3) == 0xFF);
    const char* encoding = nullptr;
    if (utf32)
        encoding = "UTF-32";
    else if ((at(0) == 0xFF && at(1) == 0xFE) || (at(0) == 0xFE && at(1) == 0xFF))
        encoding = "UTF-16";
    // Without a mark, the digits of such a text are told by the NUL bytes
    // between them. A NUL in the first two bytes fails the first item in any
    // case, so no readable file is refused here.
    const bool fourBytes = at(3) >= 0;
    const auto nul = [&](std::size_t i) { return at(i) == 0; };
    const auto text = [&](std::size_t i) { return at(i) > 0; };
    if (!encoding && fourBytes
        && ((text(0) && nul(1) && nul(2) && nul(3)) || (nul(0) && nul(1) && nul(2) && text(3))))
        encoding = "UTF-32 без метки порядка байтов (три байта из четырёх нулевые)";
    else if (!encoding && at(1) >= 0
             && ((text(0) && nul(1) && (!fourBytes || (text(2) && nul(3))))
                 || (nul(0) && text(1) && (!fourBytes || (nul(2) && text(3))))))
        encoding = "UTF-16 без метки порядка байтов (каждый второй байт нулевой)";
    if (encoding)
        throw RunTimeError(ErrorCode::TypeMismatch,
                           ErrorDetails().inFile(name_).because(
                               std::string("текст в кодировке ") + encoding
                               + ", а нужен обычный текст: сохраните файл как обычный текст "
                                 "(ASCII или UTF-8)"));
}

// Steps that run for every item, here in line for the compiler to fold.
inline void InputChannel::Reader::skipSeparatorsBefore()
{
    if (!started_)
        checkStartOfFile();
    if (commaMayFollow_) {
        commaMayFollow_ = false;
        while (isBlank(peek()))
            ++position_;
        if (peek() == ',')
            ++position_;
    }
    for (int c = peek(); isBlank(c) || isLineEnd(c); c = peek())
        ++position_;
    if (peek() == EOF)
        throw RunTimeError(ErrorCode::InputPastEnd,
                           ErrorDetails().inFile(name_).because(
                               items_ == 0 ? std::string("файл пуст")
                                           : "файл закончился после " + std::to_string(items_)
                                       + "-го элемента, а нужны ещё числа"));
}

inline void InputChannel::Reader::finishItem()
{
    // Blanks, then at most one comma: the comma closes this item, so that
    // two commas in a row leave an empty item, which is an error. Only bytes
    // already read are looked at, and the next item looks on: after the last
    // one, a pipe's reader waits for nothing.
    while (position_ < end_ && isBlank(buffer_[position_]))
        ++position_;
    if (position_ == end_)
        commaMayFollow_ = true;
    else if (buffer_[position_] == ',')
        ++position_;
}

inline InputChannel::Reader::Item InputChannel::Reader::nextItem()
{
    skipSeparatorsBefore();
    ++items_;
    std::size_t scan = position_;
    for (;;) {
        const char* p = buffer_.get() + scan;
        const char* end = buffer_.get() + end_;
        while (p != end && classOf(*p) == ByteClass::Number)
            ++p;
        scan = static_cast<std::size_t>(p - buffer_.get());
        if (p != end)
            break;
        // The item reaches the end of what is read: read on behind it.
        if (position_ == 0 && end_ == chunkSize)
            return streamLongItem();
        scan -= compact();
        if (!readMore())
            break;
    }
    if (scan < end_ && classOf(buffer_[scan]) == ByteClass::Other)
        noNumber();
    Item item;
    item.text = std::string_view(buffer_.get() + position_, scan - position_);
    position_ = scan;
    return item;
}

// An item longer than the buffer: fed to NumberItem as it is read, with its
// first bytes kept for the message.
InputChannel::Reader::Item InputChannel::Reader::streamLongItem()
{
    Item item;
    item.streamed = std::make_unique<LongItem>();
    LongItem& longItem = *item.streamed;
    longItem.head.assign(buffer_.get(), headCapacity);
    for (;;) {
        const char* p = buffer_.get() + position_;
        const char* end = buffer_.get() + end_;
        while (p != end && classOf(*p) == ByteClass::Number) {
            longItem.number.add(*p);
            ++p;
        }
        position_ = static_cast<std::size_t>(p - buffer_.get());
        // Known to be no number: nothing further of it needs reading.
        if (longItem.number.failed() || (p != end && classOf(*p) == ByteClass::Other))
            badItem(longItem.head, true, "число");
        if (p != end || !refill())
            break;
    }
    return item;
}

// The item holds a byte that no number holds: quote its start and stop, so
// that a gigabyte of binary bytes gives its error at once.
void InputChannel::Reader::noNumber()
{
    if (end_ - position_ < headCapacity) {
        compact();
        while (end_ - position_ < headCapacity && readMore()) {
        }
    }
    const std::size_t available = std::min(end_ - position_, headCapacity);
    const auto start = std::string_view(buffer_.get() + position_, available);
    std::size_t length = 0;
    while (length < start.size() && classOf(start[length]) != ByteClass::Separator)
        ++length;
    const bool cut = length == start.size() && (end_ - position_ > available || !eof_);
    badItem(start.substr(0, length), cut, "число");
}

void InputChannel::Reader::badItem(std::string_view text, bool cut, std::string_view expected) const
{
    std::string reason = "не " + std::string(expected);
    // What a spreadsheet writes when it saves its cells as text.
    if (text.find(';') != std::string_view::npos)
        reason += ": «;» не разделяет числа — их разделяют запятая, пробел или конец строки, "
                  "а дробную часть отделяет точка";
    throw RunTimeError(
        ErrorCode::TypeMismatch,
        ErrorDetails()
            .inFile(name_)
            .atItem(items_, text.empty() ? "пустой элемент" : inQuotes(shownItem(text, cut)))
            .because(std::move(reason)));
}

void InputChannel::Reader::tooLarge(std::string_view text, bool cut) const
{
    throw RunTimeError(
        ErrorCode::Overflow,
        ErrorDetails()
            .inFile(name_)
            .atItem(items_, inQuotes(shownItem(text, cut)))
            .because("число вне диапазона одинарной точности (до 3.402823E+38 по модулю)"));
}

// A single of 0 read from an item that is no whole number (so not 0): a
// value below the smallest single, which the fit's ln then names.
void InputChannel::Reader::noteUnderflow(const NumberItem& number, float value,
                                         std::string_view text, bool cut)
{
    if (value == 0 && !number.toInteger16())
        underflowed_ = inQuotes(shownItem(text, cut));
}

// An item that reached the single: its value as a double cannot overflow.
void InputChannel::Reader::collectExact(const NumberItem& number)
{
    exactItems_->push_back({number.toDouble().value_or(0.0), number.isWhole()});
}

// `text` is a number that from_chars has read as a single.
void InputChannel::Reader::collectExact(std::string_view text)
{
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    exactItems_->push_back({value, isWholeText(text, value)});
}

std::int16_t InputChannel::Reader::readInteger16(std::string_view expected)
{
    // The count takes the exact way whatever its spelling: "2.0" is a whole
    // number, "2.0000000000000001" is not.
    Item item = nextItem();
    NumberItem text;
    if (!item.streamed)
        for (const char c : item.text)
            text.add(c);
    const NumberItem& number = item.streamed ? item.streamed->number : text;
    const bool cut = item.streamed != nullptr;
    if (!number.valid())
        badItem(item.shown(), cut, "число");
    const auto value = number.toInteger16();
    if (!value)
        badItem(item.shown(), cut, expected);
    finishItem();
    return *value;
}

// The single rounded from the item's double is the single of its text
// unless the double lies exactly halfway between two singles: rounding is
// monotonic and every single and every halfway point is a double, so the
// text and its double lie on the same side of each. Outside the singles'
// normal range (and at a halfway point) the item takes the single's own
// conversion. This saves the --fit run one conversion of each item, which
// its benchmark against the plain program needs (bench/README.md).
bool InputChannel::Reader::collectExactAsSingle(std::string_view text, float& single)
{
    ExactItem item{};
    if (const auto plain = plainDecimal(text)) {
        item = *plain;
    } else {
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), item.value);
        if (ec != std::errc() || end != text.data() + text.size())
            return false;
        item.whole = isWholeText(text, item.value);
    }
    const double value = item.value;
    const double magnitude = std::fabs(value);
    if (magnitude < std::numeric_limits<float>::min()
        || magnitude > std::numeric_limits<float>::max())
        return false;
    // The 29 bits of a double's significand below a single's 24.
    constexpr std::uint64_t belowSingle = (std::uint64_t{1} << 29) - 1;
    constexpr std::uint64_t halfway = std::uint64_t{1} << 28;
    if ((std::bit_cast<std::uint64_t>(value) & belowSingle) == halfway)
        return false;
    single = static_cast<float>(value);
    if (std::isinf(single))
        return false;
    exactItems_->push_back(item);
    return true;
}

float InputChannel::Reader::readSingle()
{
    Item item = nextItem();
    underflowed_.clear();
    float value = 0;
    if (item.streamed) {
        const LongItem& longItem = *item.streamed;
        if (!longItem.number.valid())
            badItem(longItem.head, true, "число");
        const auto single = longItem.number.toSingle();
        if (!single)
            tooLarge(longItem.head, true);
        value = *single;
        noteUnderflow(longItem.number, value, longItem.head, true);
        if (exactItems_)
            collectExact(longItem.number);
    } else {
        // from_chars takes no "+"; a second sign after it stays and fails.
        std::string_view text = item.text;
        if (text.size() > 1 && text[0] == '+' && text[1] != '-' && text[1] != '+')
            text.remove_prefix(1);
        if (exactItems_ && collectExactAsSingle(text, value)) {
            finishItem();
            return value;
        }
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (end != text.data() + text.size() || ec == std::errc::invalid_argument)
            badItem(item.text, false, "число");
        if (ec == std::errc::result_out_of_range) {
            // Too large, or so small that it rounds to zero: the exact form
            // tells which.
            NumberItem number;
            for (const char c : item.text)
                number.add(c);
            const auto single = number.toSingle();
            if (!single)
                tooLarge(item.text, false);
            value = *single;
            noteUnderflow(number, value, item.text, false);
            if (exactItems_)
                collectExact(number);
        } else if (exactItems_) {
            collectExact(text);
        }
    }
    finishItem();
    return value;
}

InputChannel::InputChannel(const std::string& fileName)
    : InputChannel(openInputFile(fileName), fileName)
{}

InputChannel::InputChannel(std::unique_ptr<ByteSource> source, std::string name)
    : reader_(std::make_unique<Reader>(std::move(source), std::move(name)))
{}

InputChannel::InputChannel(InputChannel&&) noexcept = default;
InputChannel& InputChannel::operator=(InputChannel&&) noexcept = default;
InputChannel::~InputChannel() = default;

std::int16_t InputChannel::readInteger16(std::string_view expected)
{
    return reader_->readInteger16(expected);
}

void InputChannel::readSingles(float& first, float& second)
{
    first = reader_->readSingle();
    second = reader_->readSingle();
}

float InputChannel::readSingle()
{
    return reader_->readSingle();
}

void InputChannel::collectExactItems(std::vector<ExactItem>* items) noexcept
{
    reader_->collectExact(items);
}

bool InputChannel::hasMoreItems()
{
    return reader_->hasMoreItems();
}

const std::string& InputChannel::fileName() const noexcept
{
    return reader_->name();
}

long long InputChannel::itemsRead() const noexcept
{
    return reader_->items();
}

const std::string& InputChannel::underflowedSingle() const noexcept
{
    return reader_->underflowed();
}

void InputChannel::close()
{
    reader_->close();
}

}  // namespace decayfit
