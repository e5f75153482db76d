// Ties a row of a message table to the C++ types of its fields. The names come from the row's
// format, and a signature that does not fit the format does not compile.
//
// Each interface supplies a `Codec` template. For every type of value it has `kType`, which is how
// the type's text in a format begins, and `print`.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "shared/gen_alloc.h"
#include "shared/stp_transport/stp_log.h"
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
    constexpr std::string_view kReplySeparator = "| ";  // the reply's fields come behind it
    if (format.starts_with(kReplySeparator)) format.remove_prefix(kReplySeparator.size());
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

template <template <class> class Codec, class... Values>
consteval auto field_names(std::string_view format) {
    std::array<std::string_view, sizeof...(Values)> names;
    auto name = names.begin();
    for (const std::string_view type : decltype(names){Codec<Values>::kType...}) {
        const std::string_view field = take_field(format);
        const size_t colon = field.find(':');
        const std::string_view declared = field.substr(colon + 1);
        // A file name is a text like any other once it has been sent.
        if (!declared.starts_with(type) && !(declared == "%fn%" && type == "%str%")) {
            signature_does_not_fit_the_format();
        }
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

// A stub's parameter is an input, unless it points to something that can be changed.
template <class Parameter>
struct StubParameter {
    using Value = Parameter;
    static BoundField<Direction::In, const Value> bind(const Value& value) { return {value}; }
    static void clear(const Value&) {}
};

template <class Output>
requires(!std::is_const_v<Output>) struct StubParameter<Output*> {
    using Value = Output;
    static BoundField<Direction::Out, Value> bind(Value* output) { return {*output}; }
    static void clear(Value* output) { *output = Value{}; }
};

// What the dispatcher keeps for a handler's parameter.
template <class Parameter>
struct HandlerArgument {
    using Value = std::remove_cvref_t<Parameter>;
    static constexpr Direction kWay =
        std::is_same_v<Parameter, Value&> ? Direction::Out : Direction::In;

    Value& pass() { return value; }

    Value value{};
};

template <>
struct HandlerArgument<const char*> {
    using Value = HookText;
    static constexpr Direction kWay = Direction::In;

    const char* pass() const { return value.get(); }

    Value value;
};

// A visitor that appends "name:value" for each field.
template <template <class> class Codec>
class BasicFieldPrinter {
public:
    explicit BasicFieldPrinter(STPLog& log, const char* separator = ", ")
        : log_(log), separator_(separator) {}

    template <class T>
    void operator()(std::string_view name, const T& value) {
        if (!std::exchange(first_, false)) log_.append(separator_);
        log_.appendN(name.data(), name.size());
        log_.append(":");
        Codec<T>::print(log_, value);
    }

private:
    STPLog& log_;
    const char* separator_ = nullptr;
    bool first_ = true;
};

// A dispatcher's table: each route's `serve` at the index of its `kRow`.
template <class... Routes>
consteval auto by_row() {
    std::array<std::common_type_t<decltype(&Routes::serve)...>, sizeof...(Routes)> table{};
    ((table[Routes::kRow] = Routes::serve), ...);
    return table;
}
