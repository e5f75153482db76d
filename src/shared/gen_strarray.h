// Arrays of strings, held as a pointer and a count. The caller owns both; the array and its
// strings come from the allocation hooks.
#pragma once

#include <cstdint>

void gen_strarray_init(char*** array, uint32_t* count);
// Frees the strings and the array, and leaves it empty.
void gen_strarray_free(char*** array, uint32_t* count);

// Append a copy of `text`, or of at most `n` of its characters, and return that copy.
char* gen_strarray_append(char*** array, uint32_t* count, const char* text);
char* gen_strarray_append_n(char*** array, uint32_t* count, const char* text, int64_t n);

// Copies `n` strings into a new array; -1 copies up to the first null entry. `terminate` adds a
// null entry, which `*count` (optional) leaves out.
void gen_strarray_copy(char*** destination, uint32_t* count, const char* const* source, int32_t n,
                       bool terminate);

// The index of the first entry equal to `text`, ignoring case unless `exact`; -1 without one.
int32_t gen_strarray_find(const char* const* array, uint32_t count, const char* text, bool exact);
