#include "shared/configfile/lexical.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>

#include "shared/gen_locale.h"
#include "shared/indgen/escapes.h"
#include "shared/indgen/numbers.h"

namespace {

constexpr std::string_view kEscapedAsThemselves = "\"'\\\1\2\3";
// Windows ends a text-mode file at this character.
constexpr char kEndOfFileMark = '\x1a';

const char* trim_back(const char* start, const char* end) {
    while (end > start && gen_is_space_or_tab(end[-1])) --end;
    return end;
}

HookText copy_up_to(const char* start, const char* stop, const char** end) {
    if (end) *end = stop;
    return hook_text({start, stop});
}

char take_digits(const char*& p, size_t most, int base) {
    uint8_t value = 0;
    p = std::from_chars(p, p + strnlen(p, most), value, base).ptr;
    return static_cast<char>(value);
}

// `p` is behind the backslash.
char take_escape(const char*& p) {
    if (*p >= '0' && *p <= '3') return take_digits(p, 3, 8);
    const char letter = *p++;
    if (letter == 'x') return take_digits(p, 2, 16);
    const size_t index = kControlLetters.find(letter);
    return index == kControlLetters.npos ? letter : kControlCharacters[index];
}

const char* end_of(uint64_t (*parse)(const char*, const char**), const char* p) {
    const char* end = p;
    parse(p, &end);
    return end;
}

}  // namespace

const char* skip_blanks(const char* p) {
    while (gen_is_space_or_tab(*p)) ++p;
    return p;
}

const char* trim_end(const char* text) {
    return trim_back(text, text + std::strlen(text));
}

const char* value_end(const char* text) {
    char open_quote = '\0';
    const char* p = text;
    for (; *p; ++p) {
        if (!open_quote) {
            if (*p == kCommentStart) return trim_back(text, p);
            if (*p == '"' || *p == '\'') open_quote = *p;
        } else if (*p == open_quote) {
            open_quote = '\0';
        } else if (*p == '\\' && p[1]) {
            ++p;
        }
    }
    return p;
}

const char* identifier_end(const char* p) {
    if (!is_identifier_start(*p)) return p;
    while (is_identifier_char(*p)) ++p;
    return p;
}

HookText copy_identifier(const char* p, const char** end) {
    return copy_up_to(p, identifier_end(p), end);
}

const char* path_token_end(const char* p) {
    if (is_quote(*p)) {
        p += 1 + std::strcspn(p + 1, "\"\n");
        return is_quote(*p) ? p + 1 : p;
    }
    while (is_identifier_char(*p) || *p == '/') ++p;
    return p;
}

HookText copy_path_token(const char* p, const char** end) {
    const char* stop = path_token_end(p);
    if (end) *end = stop;
    if (is_quote(*p) && ++p < stop && is_quote(stop[-1])) --stop;
    return hook_text({p, stop});
}

const char* quoted_end(const char* p) {
    if (!is_quote(*p)) return p;
    for (++p; *p && !is_quote(*p);) p += *p == '\\' && p[1] ? 2 : gen_mblen(p);
    return *p ? p + 1 : p;
}

void unescape_string(char* destination, const char* source) {
    for (const char* p = source + 1; *p && !is_quote(*p);) {
        if (*p == '\\' && p[1]) {
            *destination++ = take_escape(++p);
        } else {
            for (int left = gen_mblen(p); left > 0; --left) *destination++ = *p++;
        }
    }
    *destination = '\0';
}

HookText copy_unquoted(const char* p, const char** end) {
    HookText text = copy_up_to(p, quoted_end(p), end);
    if (!is_quote(*p)) return nullptr;
    unescape_string(text.get(), text.get());
    return text;
}

char escape_letter(char c) {
    const size_t index = kControlCharacters.find(c);
    if (index != kControlCharacters.npos) return kControlLetters[index];
    return kEscapedAsThemselves.find(c) != kEscapedAsThemselves.npos ? c : '\0';
}

const char* append_escaped(std::string& out, const char* p) {
    const int length = gen_mblen(p);
    if (const char letter = escape_letter(*p)) {
        out += {'\\', letter};
    } else if (*p == '$') {  // it could start a macro reference
        out += "\\$";
    } else if (*p == kEndOfFileMark) {
        out += "\\x1a";
    } else {
        out.append(p, static_cast<size_t>(length));
    }
    return p + length;
}

HookText quote_string(const char* text) {
    if (!text) return nullptr;
    std::string quoted = "\"";
    while (*text) text = append_escaped(quoted, text);
    return hook_text(quoted += '"');
}

uint64_t parse_number(const char* p, const char** end) {
    return gen_strtoull(p, end, 0);
}

uint64_t parse_hex_number(const char* p, const char** end) {
    return gen_strtoull(p, end, 16);
}

uint64_t parse_suffixed_number(const char* p, const char** end) {
    constexpr std::string_view kSuffixes = "KMG";
    constexpr size_t kBitsPerSuffix = 10;
    const char* stop = p;
    uint64_t value = parse_number(p, &stop);
    if (const size_t index = kSuffixes.find(*stop); stop != p && index != kSuffixes.npos) {
        value <<= kBitsPerSuffix * (index + 1);
        ++stop;
    }
    if (end) *end = stop;
    return value;
}

const char* number_end(const char* p) {
    return end_of(parse_number, p);
}

const char* hex_number_end(const char* p) {
    return end_of(parse_hex_number, p);
}

const char* suffixed_number_end(const char* p) {
    return end_of(parse_suffixed_number, p);
}
