#include "runtime/run_time_error.h"

#include <string_view>
#include <utility>

#include "runtime/shown_text.h"

namespace decayfit {

namespace {

struct CatalogueEntry {
    ErrorCode code;
    // What joins the place in a file where the error arose ("в файле
    // «input_ba.txt» элемент 4 («1O»)") to the text, when the details give
    // one; empty for an error that is about a file as a whole.
    std::string_view afterPlace;
    // {file}, {folder} and {reason} are the details of the same names.
    std::string_view pattern;
};

constexpr CatalogueEntry catalogue[] = {
    {ErrorCode::InvalidArgument, ": ", "недопустимый аргумент: {reason}"},
    {ErrorCode::Overflow, ": ", "переполнение: {reason}"},
    {ErrorCode::OutOfMemory, ": ", "недостаточно памяти: {reason}"},
    {ErrorCode::SubscriptOutOfRange, ": ", "индекс вне границ: {reason}"},
    {ErrorCode::DivisionByZero, ": ", "деление на ноль: {reason}"},
    {ErrorCode::TypeMismatch, " — ", "{reason}"},
    {ErrorCode::InvalidOperation, ": ", "недопустимая операция: {reason}"},
    {ErrorCode::InaccurateFit, ": ", "подгонка в одинарной точности неверна: {reason}"},
    {ErrorCode::FileNotFound, {}, "файл {file} не найден в папке {folder}"},
    {ErrorCode::DiskFull, {}, "запись в файл {file} не удалась: {reason}"},
    {ErrorCode::InputPastEnd, {}, "чтение за концом файла {file}: {reason}"},
    {ErrorCode::PermissionDenied, {}, "доступ к файлу {file} в папке {folder} запрещён: {reason}"},
    {ErrorCode::PathFileAccess, {}, "файл {file} {reason}"},
    {ErrorCode::PathNotFound, {}, "путь к файлу {file} не найден: {reason}"},
};

std::string place(const ErrorDetails& details)
{
    if (details.file.empty())
        return {};
    std::string text = "в файле " + inQuotes(details.file);
    if (details.item > 0)
        text += " элемент " + std::to_string(details.item) + " (" + details.itemText + ")";
    return text;
}

// The pattern with each placeholder put in once: the names and reasons that
// go in are never looked at for placeholders of their own.
std::string filled(std::string_view pattern, const ErrorDetails& details)
{
    std::string text;
    while (!pattern.empty()) {
        const std::size_t open = pattern.find('{');
        const std::size_t close = pattern.find('}', open);
        text.append(pattern.substr(0, open));
        if (open == std::string_view::npos || close == std::string_view::npos)
            break;
        const std::string_view name = pattern.substr(open + 1, close - open - 1);
        if (name == "file")
            text += inQuotes(details.file);
        else if (name == "folder")
            text += inQuotes(details.folder);
        else if (name == "reason")
            text += details.reason;
        pattern.remove_prefix(close + 1);
    }
    return text;
}

std::string message(ErrorCode code, const ErrorDetails& details)
{
    CatalogueEntry entry{code, {}, "{reason}"};
    for (const CatalogueEntry& known : catalogue)
        if (known.code == code)
            entry = known;
    // A message about a file that names none says its reason alone.
    if (details.file.empty() && entry.pattern.find("{file}") != std::string_view::npos)
        entry.pattern = "{reason}";
    std::string text = filled(entry.pattern, details);
    // A reason for an error whose words have no place for one (a hint to a
    // file not found) follows them.
    if (entry.pattern.find("{reason}") == std::string_view::npos && !details.reason.empty())
        text += "; " + details.reason;
    if (const std::string where = place(details); !entry.afterPlace.empty() && !where.empty())
        text = where + std::string(entry.afterPlace) + text;
    return text;
}

}  // namespace

std::string inQuotes(std::string_view name)
{
    return "«" + shownText(name) + "»";
}

RunTimeError::RunTimeError(ErrorCode code, ErrorDetails details)
    : std::runtime_error(message(code, details)), code_(code), details_(std::move(details))
{}

std::string RunTimeError::text() const
{
    return "Ошибка " + std::to_string(number()) + ": " + what();
}

RunTimeError RunTimeError::inFile(const std::string& file) const
{
    if (!details_.file.empty())
        return *this;
    ErrorDetails details = details_;
    details.file = file;
    return RunTimeError(code_, std::move(details));
}

}  // namespace decayfit
