#include "shared/indgen/strings.h"

#include <cctype>
#include <cstring>
#include <string_view>

#include "shared/genout.h"

namespace {

enum class Case { Exact, Ignored };

constexpr uint64_t kUnbounded = UINT64_MAX;

char fold(char c, Case mode) {
    return mode == Case::Ignored ? gen_tolower(c) : c;
}

int compare(const char* a, const char* b, uint64_t n, Case mode) {
    a = gen_or_empty(a);
    b = gen_or_empty(b);
    for (; n > 0; --n, ++a, ++b) {
        if (!*a || !*b) return (*a != '\0') - (*b != '\0');
        const auto x = static_cast<signed char>(fold(*a, mode));
        const auto y = static_cast<signed char>(fold(*b, mode));
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

bool equal(const char* a, const char* b, uint64_t n, Case mode) {
    return a && b ? compare(a, b, n, mode) == 0 : a == b;
}

bool has_prefix(const char* s, const char* prefix, uint64_t n, Case mode) {
    if (!prefix) return true;
    if (!s) return false;
    for (; n > 0 && *prefix; --n, ++s, ++prefix) {
        if (fold(*s, mode) != fold(*prefix, mode)) return false;
    }
    return true;
}

const char* find_last(const char* s, const char* needle, Case mode) {
    if (!s || !needle) return nullptr;
    const size_t length = std::strlen(s);
    for (size_t tail = std::strlen(needle); tail <= length; ++tail) {
        const char* candidate = s + (length - tail);
        if (has_prefix(candidate, needle, kUnbounded, mode)) return candidate;
    }
    return nullptr;
}

bool matches_one(char wanted, char c, bool case_sensitive) {
    constexpr int kCaseBit = 'a' - 'A';
    if (wanted == c || wanted == '?') return true;
    return !case_sensitive && std::isalpha(static_cast<unsigned char>(wanted)) &&
           (wanted | kCaseBit) == (c | kCaseBit);
}

}  // namespace

bool gen_is_all_blank(const char* s) {
    return s && s[std::strspn(s, " \t")] == '\0';
}

int gen_utf8_bom_length(const char* s) {
    constexpr char kMark[] = "\xEF\xBB\xBF";
    return gen_strprefix(s, kMark) ? static_cast<int>(std::strlen(kMark)) : 0;
}

LetterCase gen_letter_case(const char* s) {
    LetterCase seen = LetterCase::NoLetters;
    for (s = gen_or_empty(s); *s; ++s) {
        if (!gen_isalpha(*s)) continue;
        const LetterCase here = gen_isupper(*s) ? LetterCase::Upper : LetterCase::Lower;
        if (seen != LetterCase::NoLetters && seen != here) return LetterCase::Mixed;
        seen = here;
    }
    return seen;
}

int32_t gen_strlen32(const char* s) {
    const size_t length = std::strlen(gen_or_empty(s));
    if (length <= INT32_MAX) return static_cast<int32_t>(length);
    gen_error("result of strlen() call truncated");
    return INT32_MAX;
}

bool gen_streq(const char* a, const char* b) {
    return equal(a, b, kUnbounded, Case::Exact);
}

bool gen_strequal(const char* a, const char* b) {
    return equal(a, b, kUnbounded, Case::Ignored);
}

bool gen_strneq(const char* a, const char* b, uint64_t n) {
    return equal(a, b, n, Case::Exact);
}

bool gen_strnequal(const char* a, const char* b, uint64_t n) {
    return equal(a, b, n, Case::Ignored);
}

int gen_strcmp(const char* a, const char* b) {
    return std::strcmp(gen_or_empty(a), gen_or_empty(b));
}

int gen_strcasecmp(const char* a, const char* b) {
    return compare(a, b, kUnbounded, Case::Ignored);
}

int gen_strncmp(const char* a, const char* b, int32_t n) {
    return n < 1 ? 0 : compare(a, b, static_cast<uint64_t>(n), Case::Exact);
}

int gen_strncasecmp(const char* a, const char* b, int64_t n) {
    return n < 1 ? 0 : compare(a, b, static_cast<uint64_t>(n), Case::Ignored);
}

bool gen_strprefix(const char* s, const char* prefix) {
    return has_prefix(s, prefix, kUnbounded, Case::Exact);
}

bool gen_strnprefix(const char* s, const char* prefix, uint32_t n) {
    return has_prefix(s, prefix, n, Case::Exact);
}

bool gen_strprefix_nocase(const char* s, const char* prefix) {
    return has_prefix(s, prefix, kUnbounded, Case::Ignored);
}

bool gen_strnprefix_nocase(const char* s, const char* prefix, uint32_t n) {
    return has_prefix(s, prefix, n, Case::Ignored);
}

bool gen_strsuffix(const char* s, const char* suffix) {
    return !suffix || (s && std::string_view(s).ends_with(suffix));
}

const char* gen_strstr(const char* s, const char* needle) {
    return s && needle && *needle ? std::strstr(s, needle) : nullptr;
}

const char* gen_strcasestr(const char* s, const char* needle) {
    if (!s || !needle) return nullptr;
    for (; *s; ++s) {
        if (gen_strprefix_nocase(s, needle)) return s;
    }
    return nullptr;
}

const char* gen_strrstr(const char* s, const char* needle) {
    return find_last(s, needle, Case::Exact);
}

const char* gen_strrcasestr(const char* s, const char* needle) {
    return find_last(s, needle, Case::Ignored);
}

bool gen_wildcard_match(const char* pattern, const char* text, int32_t length,
                        bool case_sensitive) {
    if (length < 0) return false;
    // Only the latest '*' ever has to take more: it can absorb whatever an earlier one could.
    const char* after_star = nullptr;
    int32_t star_end = 0;
    for (int32_t at = 0; at < length;) {
        if (*pattern == '*') {
            after_star = ++pattern;
            star_end = at;
        } else if (*pattern && matches_one(*pattern, text[at], case_sensitive)) {
            ++pattern;
            ++at;
        } else if (after_star) {
            pattern = after_star;
            at = ++star_end;
        } else {
            return false;
        }
    }
    return pattern[std::strspn(pattern, "*")] == '\0';
}
