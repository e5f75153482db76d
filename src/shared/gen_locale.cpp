#include "shared/gen_locale.h"

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kUnknownMaxLength = 8;

constinit int max_char_length = kUnknownMaxLength;

// Below 1 when `p` starts no valid character.
int runtime_length(const char* p) {
    return std::mblen(p, strnlen(p, 2 * static_cast<size_t>(max_char_length)));
}

struct Boundary {
    int offset = 0;
    int count = 0;
    int length = 0;
};

// Always from the start of the text: a byte in the middle does not tell whether it begins a
// character.
Boundary scan(const char* s, int pos, MbBoundary mode) {
    if (!s) return {kMbNoText, kMbNoText, kMbNoText};
    pos = std::max(pos, 0);
    Boundary previous;
    Boundary here;
    for (; s[here.offset]; here.offset += here.length, ++here.count) {
        here.length = gen_mblen(s + here.offset);
        if ((mode == MbBoundary::Next ? here.offset : here.offset + here.length) > pos) break;
        previous = here;
    }
    const bool beyond_end = !s[here.offset] && pos > here.offset;
    return mode == MbBoundary::Previous && here.offset > 0 && !beyond_end ? previous : here;
}

}  // namespace

int gen_mb_cur_max() {
    return max_char_length;
}

char* gen_setlocale(int category, const char* locale) {
    char* name = std::setlocale(category, locale);
    if (locale) max_char_length = name ? static_cast<int>(MB_CUR_MAX) : kUnknownMaxLength;
    return name;
}

int gen_mblen(const char* p) {
    if (!p) return -1;
    if (!*p) return 0;
    return gen_mbnonascii(*p) ? std::max(runtime_length(p), 1) : 1;
}

const char* gen_mbscan(const char* s, int pos, MbBoundary mode, int* offset, int* count,
                       int* length) {
    if (!s) return nullptr;
    const Boundary found = scan(s, pos, mode);
    if (offset) *offset = found.offset;
    if (count) *count = found.count;
    if (length) *length = found.length;
    return s + found.offset;
}

const char* gen_mbprev(const char* s, int pos) {
    return gen_mbscan(s, pos, MbBoundary::Previous, nullptr, nullptr, nullptr);
}

int gen_mbprev_offset(const char* s, int pos) {
    return scan(s, pos, MbBoundary::Previous).offset;
}

int gen_mbprev_count(const char* s, int pos) {
    return scan(s, pos, MbBoundary::Previous).count;
}

int gen_mbprev_len(const char* s, int pos) {
    return scan(s, pos, MbBoundary::Previous).length;
}

const char* gen_mbfloor(const char* s, int pos) {
    return gen_mbscan(s, pos, MbBoundary::Floor, nullptr, nullptr, nullptr);
}

int gen_mbfloor_offset(const char* s, int pos) {
    return scan(s, pos, MbBoundary::Floor).offset;
}

int gen_mbfloor_count(const char* s, int pos) {
    return scan(s, pos, MbBoundary::Floor).count;
}

int gen_mbfloor_len(const char* s, int pos) {
    return scan(s, pos, MbBoundary::Floor).length;
}

const char* gen_mbnext(const char* s, int pos) {
    return gen_mbscan(s, pos, MbBoundary::Next, nullptr, nullptr, nullptr);
}

int gen_mbnext_offset(const char* s, int pos) {
    return scan(s, pos, MbBoundary::Next).offset;
}

int gen_mbnext_count(const char* s, int pos) {
    return scan(s, pos, MbBoundary::Next).count;
}

int gen_mbnext_len(const char* s, int pos) {
    return scan(s, pos, MbBoundary::Next).length;
}

int64_t gen_wcslen(const char16_t* text) {
    return text ? static_cast<int64_t>(std::char_traits<char16_t>::length(text)) : 0;
}

HookText gen_mbsrev(const char* s) {
    if (!s || !*s) return nullptr;
    const size_t total = std::strlen(s);
    HookText reversed = hook_allocate<char>(total + 1);
    for (char* out = reversed.get() + total; *s;) {
        const int length = runtime_length(s);
        if (length < 1) return nullptr;
        out -= length;
        std::copy_n(s, length, out);
        s += length;
    }
    return reversed;
}

void gen_assert_hook(void** result, const char* /*message*/) {
    if (result) *result = nullptr;
}

void gen_mbinit() {}
