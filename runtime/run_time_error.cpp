#include "runtime/run_time_error.h"

#include <array>
#include <string_view>
#include <utility>

namespace decayfit {

namespace {

struct CatalogueEntry {
    ErrorCode code;
    // {place} is where in a file the error arose ("в файле «input_ba.txt»
    // элемент 4 («1O»)"); with no place it goes with the separator after it.
    // {file}, {folder} and {reason} are the details of the same names.
    std::string_view pattern;
};

constexpr std::array<CatalogueEntry, 15> catalogue{{
    {ErrorCode::InvalidArgument, "{place}: недопустимый аргумент: {reason}"},
    {ErrorCode::Overflow, "{place}: переполнение: {reason}"},
    {ErrorCode::OutOfMemory, "{place}: недостаточно памяти: {reason}"},
    {ErrorCode::SubscriptOutOfRange, "{place}: индекс вне границ: {reason}"},
    {ErrorCode::DivisionByZero, "{place}: деление на ноль: {reason}"},
    {ErrorCode::TypeMismatch, "{place} — {reason}"},
    {ErrorCode::InvalidOperation, "{place}: недопустимая операция: {reason}"},
    {ErrorCode::InaccurateFit, "{place}: подгонка в одинарной точности неверна: {reason}"},
    {ErrorCode::FileNotFound, "файл {file} не найден в папке {folder}"},
    {ErrorCode::DiskFull, "запись в файл {file} не удалась: {reason}"},
    {ErrorCode::InputPastEnd, "чтение за концом файла {file}: {reason}"},
    {ErrorCode::PermissionDenied, "доступ к файлу {file} в папке {folder} запрещён: {reason}"},
    {ErrorCode::PathFileAccess, "файл {file} {reason}"},
    {ErrorCode::PathNotFound, "путь к файлу {file} не найден: {reason}"},
}};

std::string place(const ErrorDetails& details)
{
    if (details.file.empty())
        return {};
    std::string text = "в файле " + inQuotes(details.file);
    if (details.item > 0)
        text += " элемент " + std::to_string(details.item) + " (" + details.itemText + ")";
    return text;
}

void replace(std::string& text, std::string_view name, const std::string& value)
{
    if (const auto at = text.find(name); at != std::string::npos)
        text.replace(at, name.size(), value);
}

std::string message(ErrorCode code, const ErrorDetails& details)
{
    std::string_view pattern = "{reason}";
    for (const CatalogueEntry& entry : catalogue)
        if (entry.code == code)
            pattern = entry.pattern;
    // A message about a file that names none says its reason alone.
    if (details.file.empty() && pattern.find("{file}") != std::string_view::npos)
        pattern = "{reason}";
    std::string text(pattern);
    const std::string where = place(details);
    if (where.empty() && text.starts_with("{place}")) {
        // "{place}: " or "{place} — " goes as a whole.
        const auto rest = text.find_first_not_of(" :—", std::string_view("{place}").size());
        text.erase(0, rest == std::string::npos ? text.size() : rest);
    }
    replace(text, "{place}", where);
    replace(text, "{file}", inQuotes(details.file));
    replace(text, "{folder}", inQuotes(details.folder));
    replace(text, "{reason}", details.reason);
    return text;
}

}  // namespace

std::string inQuotes(const std::string& name)
{
    return "«" + name + "»";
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
