// The macros of attribute files: texts by name.
#pragma once

#include <cstdint>

#include "shared/libcxxutil/ut_splaytree.h"
#include "shared/libcxxutil/ut_string.h"

struct macro_entry {
    UTString name;
    UTString value;
    uint8_t flag = 0;

    bool operator<(const macro_entry& other) const { return name < other.name; }
};

using macro_map = UTSplayTree<macro_entry>;

class macro_table {
public:
    // Replaces an earlier definition. A null value is the empty text.
    void define(const char* name, const char* value, uint8_t flag = 0);
    void define_counted(const char* name, int name_length, const char* value, int value_length,
                        uint8_t flag = 0);
    void define_string(const UTString& name, const UTString& value, uint8_t flag = 0);
    // Adds the macros of `other` that are not defined here.
    void merge(const macro_table& other);

    void undefine(const char* name) { undefine_string(name); }
    void undefine_counted(const char* name, int length) { undefine_string({name, length}); }
    void undefine_string(const UTString& name) { map_.erase({name}); }

    // Null when undefined. The text lasts until the macro is redefined or removed.
    const char* lookup(const char* name) const { return lookup_string(name); }
    const char* lookup_counted(const char* name, int length) const {
        return lookup_string({name, length});
    }
    const char* lookup_string(const UTString& name) const;

private:
    mutable macro_map map_;
};
