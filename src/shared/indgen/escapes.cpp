#include "shared/indgen/escapes.h"

#include <cstring>
#include <string>
#include <string_view>

#include "shared/gen_locale.h"
#include "shared/indgen/hex.h"
#include "shared/indgen/strings.h"

namespace {

constexpr char kLastNumberedControl = 3;
// As in C, "\ooo" takes up to three octal digits and "\xhh" up to two hexadecimal ones.
constexpr int kOctal = 8;
constexpr int kOctalEscapeDigits = 3;
constexpr int kHex = 16;
constexpr int kHexEscapeDigits = 2;
constexpr size_t npos = std::string_view::npos;

bool is_digit_in(int base, char c) {
    const int value = gen_hex_digit_value(c);
    return value >= 0 && value < base;
}

uint8_t take_number(const char*& cursor, int base, int max_digits) {
    int value = 0;
    for (; max_digits > 0 && is_digit_in(base, *cursor); --max_digits) {
        value = value * base + gen_hex_digit_value(*cursor++);
    }
    return static_cast<uint8_t>(value);
}

void append_escaped(std::string& out, char c, char next, bool controls) {
    if (c == '\\' || c == '"' || c == '\'') {
        out += {'\\', c};
    } else if (controls && kControlCharacters.find(c) != npos) {
        out += {'\\', kControlLetters[kControlCharacters.find(c)]};
    } else if (controls && c > 0 && c <= kLastNumberedControl) {
        // A digit that follows must not be read back as part of the number.
        out += is_digit_in(kOctal, next) ? "\\00" : "\\";
        out += static_cast<char>('0' + c);
    } else {
        out += c;
    }
}

HookText escaped(const char* text, std::string_view quote, bool controls) {
    if (!text) return nullptr;
    std::string out(quote);
    while (*text) {
        // A later byte of a long character may look like a backslash or a quote.
        if (const int length = gen_mblen(text); length > 1) {
            out.append(text, static_cast<size_t>(length));
            text += length;
        } else {
            append_escaped(out, text[0], text[1], controls);
            ++text;
        }
    }
    return hook_text(out.append(quote));
}

}  // namespace

uint8_t gen_parse_escape(const char** cursor) {
    const char*& next = *cursor;
    if (*next++ != '\\') return static_cast<uint8_t>(next[-1]);
    if (!*next) return 0;
    if (is_digit_in(kOctal, *next)) return take_number(next, kOctal, kOctalEscapeDigits);
    const char letter = *next++;
    if (letter == 'x') return take_number(next, kHex, kHexEscapeDigits);
    const size_t control = kControlLetters.find(letter);
    return static_cast<uint8_t>(control == npos ? letter : kControlCharacters[control]);
}

HookText gen_str_dquote(const char* text) {
    return escaped(text, "\"", false);
}

HookText gen_str_squote(const char* text) {
    return escaped(text, "'", false);
}

HookText gen_str_escape(const char* text) {
    return escaped(text, "", true);
}

HookText gen_str_unescape_quote(const char* text, char quote, bool decode) {
    if (!text) return nullptr;
    std::string out;
    while (*text) {
        if (*text == quote) {
            ++text;
        } else {
            out += decode ? static_cast<char>(gen_parse_escape(&text)) : *text++;
        }
    }
    return hook_text(out);
}

HookText gen_str_unescape_squote(const char* text) {
    return gen_str_unescape_quote(text, '\'', true);
}

HookText gen_str_unescape_dquote(const char* text) {
    return gen_str_unescape_quote(text, '"', true);
}

HookText gen_str_unescape(const char* text) {
    return gen_str_unescape_quote(text, '\0', true);
}

HookText gen_str_unquote(const char* text) {
    const bool quoted = text && (*text == '"' || *text == '\'');
    return gen_str_unescape_quote(text, quoted ? *text : '\0', true);
}

bool gen_needs_quotes(const char* text) {
    return text && std::strpbrk(text, " \"");
}

HookText gen_quote_if_needed(const char* text, bool use_double_quotes) {
    if (!gen_needs_quotes(text)) return gen_strdup(text);
    return use_double_quotes ? gen_str_dquote(text) : gen_concat3("'", text, "'");
}

HookText gen_strip_quotes(const char* text) {
    if (text && *text == '"') return gen_str_unquote(text);
    if (!text || *text != '\'') return gen_strdup(text);
    std::string_view inside = text + 1;
    if (inside.ends_with('\'')) inside.remove_suffix(1);
    return hook_text(inside);
}
