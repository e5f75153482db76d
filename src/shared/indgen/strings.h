// Plain NUL-terminated strings: comparing, searching, splitting, copying and joining.
//
// Case folding touches ASCII letters only. Searches return pointers into their first argument.
// A function ending in _free releases its first argument last, which makes a pointer into that
// text safe as a further argument. Take such a pointer before the call, which moves the owner.
#pragma once

#include <cstdint>

#include "shared/gen_alloc.h"
#include "shared/indgen/char_class.h"

constexpr bool gen_is_empty(const char* s) {
    return !s || !*s;
}

constexpr const char* gen_or_empty(const char* s) {
    return s ? s : "";
}

// Whole strings

// Nothing but blanks and TABs; false for null.
bool gen_is_all_blank(const char* s);
// The length of the UTF-8 byte-order mark that `s` begins with, or 0.
int gen_utf8_bom_length(const char* s);
enum class LetterCase { Upper, Lower, Mixed, NoLetters };
LetterCase gen_letter_case(const char* s);
// 0 for null. A length that does not fit is reported as an error and comes back as INT32_MAX.
int32_t gen_strlen32(const char* s);

// Equality. Null equals null and nothing else; the "equal" forms ignore case.

bool gen_streq(const char* a, const char* b);
bool gen_strequal(const char* a, const char* b);
bool gen_strneq(const char* a, const char* b, uint64_t n);
bool gen_strnequal(const char* a, const char* b, uint64_t n);

// Order. Null is read as the empty string.

// As strcmp.
int gen_strcmp(const char* a, const char* b);
// These give -1, 0 or 1. Characters are signed; the string that ends first is the smaller.
int gen_strcasecmp(const char* a, const char* b);
int gen_strncmp(const char* a, const char* b, int32_t n);
int gen_strncasecmp(const char* a, const char* b, int64_t n);

// Prefixes and suffixes. Everything has the null one; a null `s` has no other.

bool gen_strprefix(const char* s, const char* prefix);
bool gen_strnprefix(const char* s, const char* prefix, uint32_t n);
bool gen_strprefix_nocase(const char* s, const char* prefix);
bool gen_strnprefix_nocase(const char* s, const char* prefix, uint32_t n);
bool gen_strsuffix(const char* s, const char* suffix);

// Searching. A null argument finds nothing.

// An empty needle is never found.
const char* gen_strstr(const char* s, const char* needle);
// An empty needle is found at the start, unless `s` is empty too.
const char* gen_strcasestr(const char* s, const char* needle);
// The last occurrence. An empty needle is found at the terminator.
const char* gen_strrstr(const char* s, const char* needle);
const char* gen_strrcasestr(const char* s, const char* needle);

// Whether all `length` characters of `text` match `pattern`, with its wildcards '*' and '?'.
bool gen_wildcard_match(const char* pattern, const char* text, int32_t length, bool case_sensitive);

// Splitting. The tokenizers overwrite the separator that ends the token, and store the position
// behind it in `*next` (optional): null after the last token.

// Skips leading separators; null when no token follows.
char* gen_strtok(char* s, const char* separators, char** next);
// Skips nothing, so the token may be empty; null when `s` or `separators` is empty.
char* gen_strsep(char* s, const char* separators, char** next);

// Takes the word up to the first unquoted blank off a command line, without its enclosing double
// quotes but with its backslashes. `*rest` is the text behind that blank, or null without one.
void gen_next_word(const char* line, HookText* word, const char** rest);
// The quote that `word` needs on a command line, or '\0'.
char gen_shell_quote_char(const char* word);

// URLs. The pieces are null when `s` has no "://".

bool gen_is_url(const char* s);
const char* gen_url_host(const char* s, int64_t* length);
HookText gen_url_host_dup(const char* s);
const char* gen_url_path(const char* s);
HookText gen_url_scheme_dup(const char* s);

// Copies. Null gives null.

HookText gen_strdup(const char* s);
// The block has room for `n` characters even when `s` is shorter. A negative `n` gives null.
HookText gen_strndup(const char* s, int64_t n);
HookText gen_strdup_lower(const char* s);
HookText gen_strdup_upper(const char* s);
HookText gen_strdup_free(HookText old, const char* s);
HookText gen_strndup_free(HookText old, const char* s, int64_t n);
void gen_strassign(HookText* slot, const char* s);
void gen_strnassign(HookText* slot, const char* s, int64_t n);

// Joining. Null parts are left out.

// With `a` null or empty these are copies of `b`, so a null `b` then gives null.
HookText gen_concat(const char* a, const char* b);
HookText gen_concatn(const char* a, const char* b, int64_t n);
// With a null part, gen_concat of the other two.
HookText gen_concat3(const char* a, const char* b, const char* c);
// The separator is written when neither part is null and it is not '\0'.
HookText gen_concat_sep(const char* a, char separator, const char* b);
HookText gen_concat_int(const char* a, int32_t n);
HookText gen_concat_sep_int(const char* a, char separator, int32_t n);

HookText gen_concat_free(HookText a, const char* b);
HookText gen_concatn_free(HookText a, const char* b, int64_t n);
HookText gen_concat3_free(HookText a, const char* b, const char* c);
HookText gen_concat_sep_free(HookText a, char separator, const char* b);
HookText gen_concat_int_free(HookText a, int32_t n);
HookText gen_concat_sep_int_free(HookText a, char separator, int32_t n);

// From four parts on, the result is never null.
HookText gen_concat4(const char* a, const char* b, const char* c, const char* d);
HookText gen_concat5(const char* a, const char* b, const char* c, const char* d, const char* e);
HookText gen_concat6(const char* a, const char* b, const char* c, const char* d, const char* e,
                     const char* f);
HookText gen_concat7(const char* a, const char* b, const char* c, const char* d, const char* e,
                     const char* f, const char* g);
HookText gen_concat8(const char* a, const char* b, const char* c, const char* d, const char* e,
                     const char* f, const char* g, const char* h);
HookText gen_concat9(const char* a, const char* b, const char* c, const char* d, const char* e,
                     const char* f, const char* g, const char* h, const char* i);

HookText gen_concat4_free(HookText a, const char* b, const char* c, const char* d);
HookText gen_concat5_free(HookText a, const char* b, const char* c, const char* d, const char* e);
HookText gen_concat6_free(HookText a, const char* b, const char* c, const char* d, const char* e,
                          const char* f);
HookText gen_concat7_free(HookText a, const char* b, const char* c, const char* d, const char* e,
                          const char* f, const char* g);
HookText gen_concat8_free(HookText a, const char* b, const char* c, const char* d, const char* e,
                          const char* f, const char* g, const char* h);
HookText gen_concat9_free(HookText a, const char* b, const char* c, const char* d, const char* e,
                          const char* f, const char* g, const char* h, const char* i);

// Hashes of the first `n` bytes, never negative.

// Of a longer text only nine characters count: three each at its start, middle and end.
int32_t gen_string_hash(const char* s, int32_t n);
// Every character counts, and a shorter text hashes as if padded to nine with blanks.
int32_t gen_string_hash_padded(const char* s, int32_t n);
