#include "shared/configfile/macro_table.h"

void macro_table::define(const char* name, const char* value, uint8_t flag) {
    define_string(name, value, flag);
}

void macro_table::define_counted(const char* name, int name_length, const char* value,
                                 int value_length, uint8_t flag) {
    define_string({name, name_length}, {value, value_length}, flag);
}

void macro_table::define_string(const UTString& name, const UTString& value, uint8_t flag) {
    const macro_entry entry{name, value, flag};
    if (!map_.insert(entry)) map_.root()->key = entry;
}

void macro_table::merge(const macro_table& other) {
    for (const macro_entry& entry : other.map_) map_.insert(entry);
}

const char* macro_table::lookup_string(const UTString& name) const {
    const auto* node = map_.find({name});
    return node ? node->key.value.c_str() : nullptr;
}
