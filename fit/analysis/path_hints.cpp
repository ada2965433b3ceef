/*
 * Copies a not-found error and appends to its reason the same name respelled with forward slashes,
 * keeping the code and the other details.
 */
#include "fit/analysis/path_hints.h"

#include <algorithm>
#include <cctype>

namespace decayfit {

RunTimeError withPathHint(const RunTimeError& error, const std::string& name)
{
    const bool notFound =
        error.code() == ErrorCode::FileNotFound || error.code() == ErrorCode::PathNotFound;
    if (!notFound || name.find('\\') == std::string::npos)
        return error;
    std::string slashes = name;
    std::replace(slashes.begin(), slashes.end(), '\\', '/');
    std::string hint = "пути здесь пишутся через «/», а «\\» — часть имени файла: " + inQuotes(name)
        + " здесь пишется как " + inQuotes(slashes);
    // The cast matters for names with non-ASCII bytes: a negative char passed to isalpha is
    // undefined behaviour.
    const bool drive =
        name.size() > 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':';
    if (drive)
        hint += " (а дисков вроде «" + name.substr(0, 2)
            + "» здесь нет: путь идёт от «/» или от текущей папки)";
    ErrorDetails details = error.details();
    // A reason already present stays first, joined by "; "; an empty one becomes the hint alone.
    details.reason += (details.reason.empty() ? "" : "; ") + hint;
    return RunTimeError(error.code(), std::move(details));
}

}  // namespace decayfit
