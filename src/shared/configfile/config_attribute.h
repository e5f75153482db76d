// One named, typed value of a node in an attribute tree.
#pragma once

#include <cstdint>
#include <variant>

#include "shared/libcxxutil/ut_list.h"
#include "shared/libcxxutil/ut_string.h"

enum class AttributeType : uint8_t { Str, Int32, StrList, Int32List, Int64 };

// "str", "int32" and so on; "" for a number that is no type.
const char* attribute_type_name(AttributeType type);

using ConfigStrList = UTList<UTString>;
using ConfigInt32List = UTList<int32_t>;

// The alternatives are in the order of AttributeType.
using ConfigValue = std::variant<UTString, int32_t, ConfigStrList, ConfigInt32List, int64_t>;

class config_attribute {
public:
    config_attribute(const char* name, ConfigValue value);

    const char* name() const { return name_.c_str(); }
    AttributeType type() const { return static_cast<AttributeType>(value_.index()); }
    const ConfigValue& value() const { return value_; }
    ConfigValue& value() { return value_; }

private:
    UTString name_;
    ConfigValue value_;
};
