#include "shared/indgen/strings.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

namespace {

constexpr char kSchemeEnd[] = "://";

void cut_token(char* token, const char* separators, char** next) {
    char* separator = std::strpbrk(token, separators);
    if (separator) *separator = '\0';
    if (next) *next = separator ? separator + 1 : nullptr;
}

bool enclosed_in(std::string_view text, char quote) {
    return text.starts_with(quote) && text.ends_with(quote);
}

// A lone quote leaves nothing.
std::string_view without_ends(std::string_view text) {
    return text.substr(1, text.size() < 2 ? 0 : text.size() - 2);
}

}  // namespace

char* gen_strtok(char* s, const char* separators, char** next) {
    if (!s) return nullptr;
    separators = gen_or_empty(separators);
    char* token = s + std::strspn(s, separators);
    cut_token(token, separators, next);
    return *token ? token : nullptr;
}

char* gen_strsep(char* s, const char* separators, char** next) {
    if (!s || !*s) return nullptr;
    separators = gen_or_empty(separators);
    cut_token(s, separators, next);
    return *separators ? s : nullptr;
}

void gen_next_word(const char* line, HookText* word, const char** rest) {
    const char* end = line;
    for (bool quoted = false; *end && (quoted || *end != ' '); ++end) {
        if (*end == '\\' && (end[1] == '"' || end[1] == '\\')) {
            ++end;
        } else if (*end == '"') {
            quoted = !quoted;
        }
    }
    *rest = *end ? end + 1 : nullptr;

    std::string_view text(line, end);
    if (text.size() >= 2 && enclosed_in(text, '"')) text = without_ends(text);
    // A word that was quoted twice on its way here loses both pairs.
    if (enclosed_in(text, '"')) text = without_ends(text);
    *word = hook_text(text);
}

char gen_shell_quote_char(const char* word) {
    const std::string_view text = gen_or_empty(word);
    if (enclosed_in(text, '`')) return '\0';
    const auto ends_word = [](unsigned char c) {
        return std::isspace(c) || c == '(' || c == ')' || c == ';';
    };
    if (text.empty() || std::any_of(text.begin(), text.end(), ends_word)) return '"';

    const bool has_double = text.find('"') != text.npos;
    const bool has_single = text.find('\'') != text.npos;
    if (has_double == has_single) return '\0';
    return has_double ? '\'' : '"';
}

bool gen_is_url(const char* s) {
    return s && gen_strprefix(std::strpbrk(s, ":/"), kSchemeEnd);
}

const char* gen_url_host(const char* s, int64_t* length) {
    const char* mark = gen_strstr(s, kSchemeEnd);
    if (!mark) return nullptr;
    const char* host = mark + std::strlen(kSchemeEnd);
    if (length) *length = static_cast<int64_t>(std::strcspn(host, "/"));
    return host;
}

HookText gen_url_host_dup(const char* s) {
    int64_t length = 0;
    const char* host = gen_url_host(s, &length);
    return gen_strndup(host, length);
}

const char* gen_url_path(const char* s) {
    int64_t length = 0;
    const char* host = gen_url_host(s, &length);
    return host ? host + length : nullptr;
}

HookText gen_url_scheme_dup(const char* s) {
    const char* mark = gen_strstr(s, kSchemeEnd);
    return mark ? gen_strndup(s, mark - s) : nullptr;
}
