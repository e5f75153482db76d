// The words, numbers and quoted texts that attribute files are made of.
//
// A function ending in _end gives the position behind the piece that starts at `p`, or `p` itself
// when none starts there. The copy_ and parse_ functions store that position in `*end` (optional).
#pragma once

#include <cstdint>
#include <string>

#include "shared/gen_alloc.h"
#include "shared/indgen/char_class.h"

inline constexpr char kCommentStart = '#';

// Blanks are blanks and TABs.
const char* skip_blanks(const char* p);
// The end of the text without its trailing blanks.
const char* trim_end(const char* text);
// The end of a directive's value: before a comment outside quotes, and the blanks that lead to it.
const char* value_end(const char* text);

constexpr bool is_digit(char c) {
    return gen_isdigit(c);
}
constexpr bool is_quote(char c) {
    return c == '"';
}
constexpr bool is_identifier_start(char c) {
    return gen_isalpha(c) || c == '_';
}
constexpr bool is_identifier_char(char c) {
    return is_identifier_start(c) || is_digit(c);
}
constexpr bool is_path_token_start(char c) {
    return is_identifier_char(c) || is_quote(c);
}

const char* identifier_end(const char* p);
HookText copy_identifier(const char* p, const char** end);

// A path token is a word, which may hold slashes, or a quoted text without escapes.
const char* path_token_end(const char* p);
// Without the quotes.
HookText copy_path_token(const char* p, const char** end);

// A quoted text with escapes. One that is not closed runs to the end.
const char* quoted_end(const char* p);
// Decodes the quoted text at `source`. The two may be the same.
void unescape_string(char* destination, const char* source);
// Null when no quoted text starts at `p`.
HookText copy_unquoted(const char* p, const char** end);

// What follows the backslash when `c` is written as an escape, or '\0' when it needs none.
char escape_letter(char c);
// Appends the character at `p` as it has to stand between quotes; returns the position behind it.
const char* append_escaped(std::string& out, const char* p);
// The quoted text that reads back as `text`; null for null.
HookText quote_string(const char* text);

// Decimal, hexadecimal after "0x", or octal after "0".
const char* number_end(const char* p);
uint64_t parse_number(const char* p, const char** end);
const char* hex_number_end(const char* p);
uint64_t parse_hex_number(const char* p, const char** end);
// A number that an upper-case K, M or G may scale.
const char* suffixed_number_end(const char* p);
uint64_t parse_suffixed_number(const char* p, const char** end);
