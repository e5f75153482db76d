#include "shared/gen_strarray.h"

#include "shared/gen_alloc.h"
#include "shared/indgen/strings.h"

namespace {

char* append_owned(char*** array, uint32_t* count, HookText text) {
    *array = static_cast<char**>(gen_realloc_array(*array, size_t{*count} + 1, sizeof(char*)));
    return (*array)[(*count)++] = text.release();
}

}  // namespace

void gen_strarray_init(char*** array, uint32_t* count) {
    *array = nullptr;
    *count = 0;
}

void gen_strarray_free(char*** array, uint32_t* count) {
    if (!*array) return;
    for (uint32_t i = 0; i < *count; ++i) gen_alloc_hooks.free((*array)[i]);
    gen_alloc_hooks.free(*array);
    gen_strarray_init(array, count);
}

char* gen_strarray_append(char*** array, uint32_t* count, const char* text) {
    return append_owned(array, count, gen_strdup(text));
}

char* gen_strarray_append_n(char*** array, uint32_t* count, const char* text, int64_t n) {
    return append_owned(array, count, gen_strndup(text, n));
}

void gen_strarray_copy(char*** destination, uint32_t* count, const char* const* source, int32_t n,
                       bool terminate) {
    char** copy = nullptr;
    uint32_t size = 0;
    if (source) {
        if (n >= 0) size = static_cast<uint32_t>(n);
        while (n < 0 && source[size]) ++size;
        copy = hook_allocate<char*>(size + (terminate ? 1 : 0)).release();
        for (uint32_t i = 0; i < size; ++i) copy[i] = gen_strdup(source[i]).release();
    }
    *destination = copy;
    if (count) *count = size;
}

int32_t gen_strarray_find(const char* const* array, uint32_t count, const char* text, bool exact) {
    if (!array || !text) return -1;
    const auto equal = exact ? gen_streq : gen_strequal;
    for (uint32_t i = 0; i < count; ++i) {
        if (equal(array[i], text)) return static_cast<int32_t>(i);
    }
    return -1;
}
