// The tables the result's documents are built from: each member a name, a
// unit, a meaning and how its value is taken from what the object shows, so
// that the document and the list of its members in the manual pages are one.
#pragma once

#include <cmath>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fit/output/result_schema.h"

namespace decayfit {

template <class Of>
struct Field {
    std::string_view name;
    FieldUnit unit;
    std::string_view meaning;
    ResultJson (*value)(const Of&);
};

// The object of the fields' values; a discarded value leaves its member out.
template <class Of>
ResultJson objectOf(std::span<const Field<Of>> fields, const Of& of)
{
    ResultJson object = ResultJson::object();
    for (const Field<Of>& field : fields)
        if (ResultJson value = field.value(of); !value.is_discarded())
            object[std::string(field.name)] = std::move(value);
    return object;
}

template <class Of>
void describe(std::span<const Field<Of>> fields, std::vector<FieldDescription>& to)
{
    for (const Field<Of>& field : fields)
        to.push_back({field.name, field.unit, field.meaning});
}

// A figure that is there and finite, else null.
inline ResultJson jsonNumber(const std::optional<double>& v)
{
    return v && std::isfinite(*v) ? ResultJson(*v) : ResultJson(nullptr);
}

}  // namespace decayfit
