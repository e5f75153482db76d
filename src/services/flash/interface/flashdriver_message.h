// Ties a row of a message table to the C++ types of its fields. The names come from the row's
// format, and a signature that does not fit the format does not compile.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <string_view>
#include <tuple>

#include "services/flash/interface/flashdriver_fields.h"
#include "shared/stp_transport/stp_specclass.h"

// A message's name as a template argument.
template <size_t Size>
struct MessageName {
    // NOLINTNEXTLINE(google-explicit-constructor): written as a plain literal.
    constexpr MessageName(const char (&name)[Size]) { std::copy_n(name, Size, text); }

    char text[Size] = {};
};

// The table's size when it has no such row.
constexpr size_t row_of(std::span<const STPMessageEntry> table, std::string_view name) {
    size_t row = 0;
    while (row < table.size() && table[row].name != name) ++row;
    return row;
}

// Takes the first "name:type " off a format.
constexpr std::string_view take_field(std::string_view& format) {
    if (format.starts_with("| ")) format.remove_prefix(2);
    size_t end = 0;
    for (int depth = 0; format[end] != ' ' || depth > 0; ++end) {
        depth += (format[end] == '{') - (format[end] == '}');
    }
    const std::string_view field = format.substr(0, end);
    format.remove_prefix(end + 1);
    return field;
}

// Not constexpr: reaching it is a compile error.
void signature_does_not_fit_the_format();

template <class... Values>
consteval auto field_names(std::string_view format) {
    std::array<std::string_view, sizeof...(Values)> names;
    auto name = names.begin();
    for (const std::string_view type : {FieldCodec<Values>::kType...}) {
        const std::string_view field = take_field(format);
        const size_t colon = field.find(':');
        if (!field.substr(colon + 1).starts_with(type)) signature_does_not_fit_the_format();
        *name++ = field.substr(0, colon);
    }
    if (!format.empty()) signature_does_not_fit_the_format();
    return names;
}

enum class Direction { In, Out };

template <Direction Way, class Value>
struct BoundField {
    static constexpr Direction kWay = Way;

    Value& value;
};

// The fields of one call. A visitor is handed the name and value of each, in the format's order.
template <class... Fields>
class FieldList {
public:
    explicit FieldList(const std::string_view* names, Fields... fields)
        : names_(names), fields_(fields...) {}

    void forInputs(auto visitor) const { visitAll<Direction::In>(visitor); }
    void forOutputs(auto visitor) const { visitAll<Direction::Out>(visitor); }

private:
    template <Direction Wanted, size_t Index = 0>
    void visitAll(auto& visitor) const {
        if constexpr (Index < sizeof...(Fields)) {
            auto field = std::get<Index>(fields_);
            if constexpr (decltype(field)::kWay == Wanted) visitor(names_[Index], field.value);
            visitAll<Wanted, Index + 1>(visitor);
        }
    }

    const std::string_view* names_ = nullptr;
    std::tuple<Fields...> fields_;
};
