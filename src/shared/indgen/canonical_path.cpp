#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "shared/indgen/paths.h"

namespace {

// What opens "//server/share" once the separators have been turned into '/'.
constexpr std::string_view kSharePrefix = "//";

bool starts_with_component(std::string_view text, std::string_view component) {
    return text.starts_with(component) &&
           (text.size() == component.size() || text[component.size()] == '/');
}

// A path that passes this test is left exactly as written, with its leading "./" or trailing '/'.
bool looks_canonical(std::string_view text) {
    if (text.starts_with("./")) text.remove_prefix(1);
    const auto special = [](char c) { return c == '/' || c == '.'; };
    return std::adjacent_find(text.begin(), text.end(), [&](char a, char b) {
               return special(a) && special(b);
           }) == text.end();
}

void collapse(std::string& text) {
    size_t start = 0;
    const auto remove = [&](size_t end) {
        text.erase(start, end - start);
        start = 0;
    };
    for (size_t slash = 0; (slash = text.find('/', start)) != std::string::npos;) {
        const std::string_view component = std::string_view(text).substr(start, slash - start);
        const std::string_view following = std::string_view(text).substr(slash + 1);
        if (component.empty()) {
            remove(slash + 1);
        } else if (starts_with_component(following, ".")) {
            text.erase(slash, std::strlen("/."));
        } else if (!starts_with_component(following, "..") || component == "..") {
            start = slash + 1;
        } else {
            remove(slash + std::strlen(component == "." ? "/" : "/.."));
        }
    }
}

// Canonicalises what follows the drive or the host name. The text never grows.
void canonicalize_after(char* path, size_t prefix_length) {
    const bool has_root = path[prefix_length] == '/';
    char* part = path + prefix_length + (has_root ? 1 : 0);
    if (looks_canonical(part)) return;

    std::string text = part;
    const bool keep_trailing_slash = text.ends_with('/');
    collapse(text);
    while (has_root && starts_with_component(text, "..")) text.erase(0, std::strlen("../"));
    if (!keep_trailing_slash && text.size() > 1 && text.ends_with('/')) text.pop_back();
    std::memcpy(part, text.c_str(), text.size() + 1);
}

void replace_all(char* path, char from, char to) {
    std::replace(path, path + std::strlen(path), from, to);
}

}  // namespace

void gen_canonicalize_path(char* path) {
    if (!path) return;
    replace_all(path, '\\', '/');
    size_t prefix_length = 0;
    if (std::string_view(path).starts_with(kSharePrefix)) {
        prefix_length = kSharePrefix.size() + std::strcspn(path + kSharePrefix.size(), "/");
    } else if (has_drive_letter(path)) {
        if (path[0] >= 'a') path[0] = static_cast<char>(path[0] - 'a' + 'A');
        prefix_length = kDriveLength;
    }
    canonicalize_after(path, prefix_length);
    replace_all(path, '/', gen_path_separator());
}

void gen_canonicalize_slash_path(char* path) {
    if (path) canonicalize_after(path, 0);
}
