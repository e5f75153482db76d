#include "shared/configfile/string_pool.h"

string_pool::~string_pool() {
    for (void* block : blocks_) gen_alloc_hooks.free(block);
}

char* string_pool::keep(char* text) {
    if (text) blocks_.insert(text);
    return text;
}

char** string_pool::keep_array(char** array, uint32_t count) {
    if (!array) return nullptr;
    for (uint32_t i = 0; count == kUpToNull ? array[i] != nullptr : i < count; ++i) keep(array[i]);
    blocks_.insert(array);
    return array;
}
