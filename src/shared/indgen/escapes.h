// Backslash escapes and quoting, in the manner of C. A null text gives null.
#pragma once

#include <cstdint>
#include <string_view>

#include "shared/gen_alloc.h"

// The control characters that have a letter, and their letters in the same order.
inline constexpr std::string_view kControlCharacters = "\a\b\f\n\r\t\v";
inline constexpr std::string_view kControlLetters = "abfnrtv";

// Takes one character or escape sequence. A backslash that ends the text gives 0.
uint8_t gen_parse_escape(const char** cursor);

// All three escape the backslash and both quotes. The last adds no quotes, and also escapes the
// control characters that have a letter and the bytes 1 to 3.
HookText gen_str_dquote(const char* text);
HookText gen_str_squote(const char* text);
HookText gen_str_escape(const char* text);

// Drops every unescaped `quote` (none for 0), wherever it stands.
HookText gen_str_unescape_quote(const char* text, char quote, bool decode);
HookText gen_str_unescape_squote(const char* text);
HookText gen_str_unescape_dquote(const char* text);
HookText gen_str_unescape(const char* text);
// The quote to drop is the one that the text begins with.
HookText gen_str_unquote(const char* text);

// For the words of a command line, where nothing is escaped between apostrophes.
bool gen_needs_quotes(const char* text);
HookText gen_quote_if_needed(const char* text, bool use_double_quotes);
HookText gen_strip_quotes(const char* text);
