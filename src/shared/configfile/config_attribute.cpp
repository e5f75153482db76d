#include "shared/configfile/config_attribute.h"

#include <iterator>
#include <utility>

const char* attribute_type_name(AttributeType type) {
    static constexpr const char* kNames[] = {"str", "int32", "str_list", "int32_list", "int64"};
    const auto index = static_cast<size_t>(type);
    return index < std::size(kNames) ? kNames[index] : "";
}

config_attribute::config_attribute(const char* name, ConfigValue value)
    : name_(name), value_(std::move(value)) {}
