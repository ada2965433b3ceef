#include "cli/option_suggestions.h"

#include <algorithm>
#include <vector>

namespace decayfit {

std::size_t editDistance(std::string_view a, std::string_view b)
{
    // Three rows of the table: two back for a swap.
    std::vector<std::size_t> before(b.size() + 1);
    std::vector<std::size_t> last(b.size() + 1);
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        last[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
            row[j] = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + change});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                row[j] = std::min(row[j], before[j - 2] + 1);
        }
        std::swap(before, last);
        std::swap(last, row);
    }
    return last[b.size()];
}

std::optional<std::size_t> nearestName(std::string_view given,
                                       std::span<const std::string_view> names)
{
    // One slip in a short name, two in a longer one, three in a long one;
    // never as many as the name has letters ("--x" is no "--fit").
    const std::size_t limit = given.size() <= 4 ? 1 : given.size() <= 8 ? 2 : 3;
    std::optional<std::size_t> nearest;
    std::size_t best = limit + 1;
    for (std::size_t k = 0; k < names.size(); ++k) {
        const std::size_t d = editDistance(given, names[k]);
        if (d < best && d < given.size()) {
            best = d;
            nearest = k;
        }
    }
    if (nearest || given.size() < 2)
        return nearest;
    // A name cut short: "--rep" for "--report", where no other begins so.
    std::optional<std::size_t> begun;
    for (std::size_t k = 0; k < names.size(); ++k)
        if (names[k].substr(0, given.size()) == given) {
            if (begun)
                return std::nullopt;
            begun = k;
        }
    return begun;
}

namespace {

// The UTF-8 of the dashes that are no hyphen.
constexpr std::string_view typesetDashBytes[] = {"\u2013", "\u2014", "\u2212"};

std::size_t dashAt(std::string_view text)
{
    for (const std::string_view dash : typesetDashBytes)
        if (text.substr(0, dash.size()) == dash)
            return dash.size();
    return 0;
}

}  // namespace

std::optional<TypesetDashes> typesetDashes(std::string_view argument)
{
    std::size_t at = 0;
    bool typeset = false;
    for (int k = 0; k < 2 && at < argument.size(); ++k) {
        if (const std::size_t size = dashAt(argument.substr(at)); size > 0) {
            at += size;
            typeset = true;
        } else if (argument[at] == '-') {
            ++at;
        } else {
            break;
        }
    }
    if (!typeset)
        return std::nullopt;
    return TypesetDashes{argument.substr(0, at), argument.substr(at)};
}

}  // namespace decayfit
