// Texts in the locale's encoding, where one character may take several bytes.
// A byte that starts no valid character counts as a character of its own.
#pragma once

#include <cstdint>

#include "shared/gen_alloc.h"

// The longest character of the locale last set through gen_setlocale; 8 when that is not known.
int gen_mb_cur_max();
// As setlocale.
char* gen_setlocale(int category, const char* locale);

constexpr bool gen_mbnonascii(int c) {
    return static_cast<unsigned char>(c) > '\x7f';
}

// The length of the character at `p`: 0 at the terminator, -1 for null.
int gen_mblen(const char* p);

// A character boundary, relative to the character that holds a given byte.
enum class MbBoundary { Previous, Floor, Next };

// Finds that boundary for the byte at `pos`, never beyond the terminator; null for a null `s`.
// Each output is optional: the boundary's byte offset, the number of characters before it, and the
// length of the last character examined.
const char* gen_mbscan(const char* s, int pos, MbBoundary mode, int* offset, int* count,
                       int* length);

// What the numeric forms below give for a null `s`.
inline constexpr int kMbNoText = -268435456;

const char* gen_mbprev(const char* s, int pos);
int gen_mbprev_offset(const char* s, int pos);
int gen_mbprev_count(const char* s, int pos);
int gen_mbprev_len(const char* s, int pos);

const char* gen_mbfloor(const char* s, int pos);
int gen_mbfloor_offset(const char* s, int pos);
int gen_mbfloor_count(const char* s, int pos);
int gen_mbfloor_len(const char* s, int pos);

const char* gen_mbnext(const char* s, int pos);
int gen_mbnext_offset(const char* s, int pos);
int gen_mbnext_count(const char* s, int pos);
int gen_mbnext_len(const char* s, int pos);

// 0 for null.
int64_t gen_wcslen(const char16_t* text);

// The characters of `s` in reverse order; null when it is null, empty or not validly encoded.
HookText gen_mbsrev(const char* s);

// Called when an assertion has failed, and while the library initialises. This encoding support
// has nothing to do at either point, beyond clearing `*result` when it is given.
void gen_assert_hook(void** result, const char* message);
void gen_mbinit();
