#include "shared/indgen/strings.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

namespace {

// The first `n` characters of `s`, or all when it has fewer.
std::string_view head(const char* s, int64_t n) {
    return {s, strnlen(s, static_cast<size_t>(n))};
}

HookText join_views(std::initializer_list<std::string_view> parts) {
    size_t length = 0;
    for (const std::string_view part : parts) length += part.size();
    HookText result = hook_allocate<char>(length + 1);
    char* out = result.get();
    for (const std::string_view part : parts) out = std::copy(part.begin(), part.end(), out);
    return result;
}

template <typename... Parts>
HookText join(Parts... parts) {
    return join_views({gen_or_empty(parts)...});
}

HookText copy_mapped(const char* s, char (*map)(char)) {
    HookText copy = gen_strdup(s);
    for (char* p = copy.get(); p && *p; ++p) *p = map(*p);
    return copy;
}

}  // namespace

HookText gen_strdup(const char* s) {
    return s ? hook_text(s) : nullptr;
}

HookText gen_strndup(const char* s, int64_t n) {
    if (!s || n < 0) return nullptr;
    HookText copy = hook_allocate<char>(static_cast<size_t>(n) + 1);
    head(s, n).copy(copy.get(), static_cast<size_t>(n));
    return copy;
}

HookText gen_strdup_lower(const char* s) {
    return copy_mapped(s, gen_tolower);
}

HookText gen_strdup_upper(const char* s) {
    return copy_mapped(s, gen_toupper);
}

HookText gen_strdup_free(HookText /*old*/, const char* s) {
    return gen_strdup(s);
}

HookText gen_strndup_free(HookText /*old*/, const char* s, int64_t n) {
    return gen_strndup(s, n);
}

void gen_strassign(HookText* slot, const char* s) {
    if (slot->get() != s) *slot = gen_strdup(s);
}

void gen_strnassign(HookText* slot, const char* s, int64_t n) {
    *slot = gen_strndup(s, n);
}

HookText gen_concat(const char* a, const char* b) {
    return gen_is_empty(a) ? gen_strdup(b) : join(a, b);
}

HookText gen_concatn(const char* a, const char* b, int64_t n) {
    if (gen_is_empty(a)) return gen_strndup(b, n);
    if (!b || n <= 0) return gen_strdup(a);
    return join_views({a, head(b, n)});
}

HookText gen_concat3(const char* a, const char* b, const char* c) {
    if (!a) return gen_concat(b, c);
    if (!b) return gen_concat(a, c);
    return join(a, b, c);
}

HookText gen_concat_sep(const char* a, char separator, const char* b) {
    if (!a || separator == '\0') return gen_concat(a, b);
    if (!b) return gen_strdup(a);
    return join_views({a, {&separator, 1}, b});
}

HookText gen_concat_int(const char* a, int32_t n) {
    return gen_concat(a, std::to_string(n).c_str());
}

HookText gen_concat_sep_int(const char* a, char separator, int32_t n) {
    return gen_concat_sep(a, separator, std::to_string(n).c_str());
}

HookText gen_concat_free(HookText a, const char* b) {
    return gen_concat(a.get(), b);
}

HookText gen_concatn_free(HookText a, const char* b, int64_t n) {
    return gen_concatn(a.get(), b, n);
}

HookText gen_concat3_free(HookText a, const char* b, const char* c) {
    return gen_concat3(a.get(), b, c);
}

HookText gen_concat_sep_free(HookText a, char separator, const char* b) {
    return gen_concat_sep(a.get(), separator, b);
}

HookText gen_concat_int_free(HookText a, int32_t n) {
    return gen_concat_int(a.get(), n);
}

HookText gen_concat_sep_int_free(HookText a, char separator, int32_t n) {
    return gen_concat_sep_int(a.get(), separator, n);
}

HookText gen_concat4(const char* a, const char* b, const char* c, const char* d) {
    return join(a, b, c, d);
}

HookText gen_concat5(const char* a, const char* b, const char* c, const char* d, const char* e) {
    return join(a, b, c, d, e);
}

HookText gen_concat6(const char* a, const char* b, const char* c, const char* d, const char* e,
                     const char* f) {
    return join(a, b, c, d, e, f);
}

HookText gen_concat7(const char* a, const char* b, const char* c, const char* d, const char* e,
                     const char* f, const char* g) {
    return join(a, b, c, d, e, f, g);
}

HookText gen_concat8(const char* a, const char* b, const char* c, const char* d, const char* e,
                     const char* f, const char* g, const char* h) {
    return join(a, b, c, d, e, f, g, h);
}

HookText gen_concat9(const char* a, const char* b, const char* c, const char* d, const char* e,
                     const char* f, const char* g, const char* h, const char* i) {
    return join(a, b, c, d, e, f, g, h, i);
}

HookText gen_concat4_free(HookText a, const char* b, const char* c, const char* d) {
    return join(a.get(), b, c, d);
}

HookText gen_concat5_free(HookText a, const char* b, const char* c, const char* d, const char* e) {
    return join(a.get(), b, c, d, e);
}

HookText gen_concat6_free(HookText a, const char* b, const char* c, const char* d, const char* e,
                          const char* f) {
    return join(a.get(), b, c, d, e, f);
}

HookText gen_concat7_free(HookText a, const char* b, const char* c, const char* d, const char* e,
                          const char* f, const char* g) {
    return join(a.get(), b, c, d, e, f, g);
}

HookText gen_concat8_free(HookText a, const char* b, const char* c, const char* d, const char* e,
                          const char* f, const char* g, const char* h) {
    return join(a.get(), b, c, d, e, f, g, h);
}

HookText gen_concat9_free(HookText a, const char* b, const char* c, const char* d, const char* e,
                          const char* f, const char* g, const char* h, const char* i) {
    return join(a.get(), b, c, d, e, f, g, h, i);
}
