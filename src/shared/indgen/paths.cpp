#include "shared/indgen/paths.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/directory.h"
#include "shared/indgen/strings.h"
#include "shared/indgensys/environment.h"

namespace {

constexpr const char* kSeparators = "/\\";
constexpr const char* kComponentEnds = "/\\:";
constexpr const char* kDigits = "0123456789";
constexpr size_t npos = std::string_view::npos;

constinit char path_separator = platform::kPathSeparator;

const char* skip_separators(const char* path) {
    return path + std::strspn(path, kSeparators);
}

const char* without_dot(const char* ext) {
    return ext && *ext == '.' ? ext + 1 : ext;
}

std::string_view stem(const char* path) {
    const char* base = gen_basename(path);
    return {base, gen_stem_length(base)};
}

// The least that comes before the dot of a library's version number: the ".so" and one character.
constexpr ptrdiff_t kShortestVersionedName = 4;

// Takes a dot and the number after it off the end of the text.
bool remove_dotted_number(std::string_view& text) {
    const size_t dot = text.find_last_not_of(kDigits);
    if (dot == npos || dot + 1 == text.size() || text[dot] != '.') return false;
    text = text.substr(0, dot);
    return true;
}

// The canonical form of the path with a separator in front.
std::string rooted(const char* path) {
    std::string text = path;
    gen_canonicalize_path(text.data());
    if (text[0] != path_separator) {
        text.insert(0, 1, path_separator);
        gen_canonicalize_path(text.data());
    }
    text.resize(std::strlen(text.c_str()));  // it may have shrunk in place
    return text;
}

}  // namespace

char gen_path_separator() {
    return path_separator;
}

void gen_set_path_separator(char separator) {
    if (gen_is_path_separator(separator)) path_separator = separator;
}

bool path_characters_match(char a, char b) {
    return gen_tolower(a) == gen_tolower(b) ||
           (gen_is_path_separator(a) && gen_is_path_separator(b));
}

bool has_drive_letter(const char* path) {
    return gen_isalpha(path[0]) && path[1] == ':';
}

bool is_root_path(const char* path) {
    if (has_drive_letter(path)) return !path[kDriveLength] || !path[kDriveLength + 1];
    if (std::strspn(path, kSeparators) != 2) return false;
    const char* server_end = std::strpbrk(path + 2, kSeparators);
    if (!server_end) return false;
    const char* share = server_end + 1;
    const size_t length = std::strcspn(share, kSeparators);
    return length > 0 && (!share[length] || !share[length + 1]);
}

HookText gen_path_join(const char* dir, const char* name) {
    if (gen_is_empty(dir) || (gen_is_absolute_path(name) && *name != '~')) return gen_strdup(name);
    const bool separated = gen_is_empty(name) || gen_is_path_separator(dir[std::strlen(dir) - 1]);
    HookText path = separated ? gen_concat(dir, name) : gen_concat_sep(dir, path_separator, name);
    gen_canonicalize_path(path.get());
    return *path ? std::move(path) : hook_text(".");
}

HookText gen_path_join_free(HookText dir, const char* name) {
    return gen_path_join(dir.get(), name);
}

HookText gen_path_resolve(const char* dir, const char* name) {
    if (gen_is_empty(name)) return gen_strdup(dir);
    return gen_is_absolute_path(name) ? gen_strdup(name) : gen_path_join(dir, name);
}

HookText gen_path_resolve_free(HookText dir, const char* name) {
    return gen_path_resolve(dir.get(), name);
}

HookText gen_path_resolve3(const char* a, const char* b, const char* c) {
    return gen_path_resolve_free(gen_path_resolve(a, b), c);
}

HookText gen_path_resolve_join(const char* a, const char* b, const char* c) {
    return gen_path_join_free(gen_path_resolve(a, b), c);
}

HookText gen_path_resolve3_join(const char* a, const char* b, const char* c, const char* d) {
    return gen_path_join_free(gen_path_resolve3(a, b, c), d);
}

bool gen_is_absolute_path(const char* path) {
    if (gen_is_empty(path)) return false;
    return gen_is_path_separator(path[0]) || path[1] == ':' ||
           (path[0] == '~' && (!path[1] || gen_is_path_separator(path[1])));
}

bool gen_is_absolute_path_tilde(const char* path) {
    return gen_is_absolute_path(path) || (path && *path == '~');
}

HookText gen_dirname(const char* path) {
    const char* tail = gen_path_tail(path);
    if (tail == path) return nullptr;
    const char* end = tail - 1;
    const bool keep_end = end == path || *end == ':' || end[-1] == ':';
    return hook_text({path, keep_end ? tail : end});
}

const char* gen_basename(const char* path) {
    if (!path) return nullptr;
    const size_t last = std::string_view(path).find_last_of(kSeparators);
    if (last != npos) return path + last + 1;
    return has_drive_letter(path) ? path + kDriveLength : path;
}

const char* gen_path_tail(const char* path) {
    if (!path) return nullptr;
    const size_t last = std::string_view(path).find_last_of(kComponentEnds);
    return last == npos ? path : path + last + 1;
}

bool gen_path_has_no_dir(const char* path) {
    return !gen_is_empty(path) && gen_basename(path) == path;
}

bool gen_path_tail_is_whole(const char* path) {
    return !gen_is_empty(path) && gen_path_tail(path) == path;
}

HookText gen_path_first_component(const char* path) {
    if (!path) return nullptr;
    const char* start = skip_separators(path);
    const char* end = start + std::strcspn(start, kComponentEnds);
    return hook_text({start, *end == ':' ? end + 1 : end});
}

const char* gen_path_first_component_end(const char* path) {
    if (!path) return nullptr;
    const char* start = skip_separators(path);
    if (const char* end = std::strpbrk(start, kComponentEnds)) return *end == ':' ? end + 1 : end;
    return start == path ? nullptr : start - 1;
}

int gen_path_depth(const char* path) {
    if (gen_is_empty(path)) return 0;
    const std::string_view text = path;
    auto depth = std::count_if(text.begin(), text.end(), gen_is_path_separator);
    if (!gen_is_path_separator(text.front())) ++depth;
    if (depth >= 2 && gen_is_path_separator(text.back())) --depth;
    return static_cast<int>(depth);
}

const char* gen_extension(const char* path) {
    const char* dot = path ? std::strrchr(gen_basename(path), '.') : nullptr;
    if (!dot) return nullptr;
    // A version number needs a library's name before it: ".so.1" alone is a name, not a version.
    if (std::string_view name = path;
        dot - path >= kShortestVersionedName && remove_dotted_number(name)) {
        remove_dotted_number(name);
        if (name.ends_with(".so")) return "so";
        if (name.ends_with(".sa")) return "sa";
    }
    return dot + 1;
}

bool gen_has_extension(const char* path, const char* ext) {
    const char* extension = gen_extension(path);
    return extension && (!ext || gen_strequal(extension, without_dot(ext)));
}

HookText gen_replace_extension(const char* path, const char* ext) {
    if (!path) return gen_add_extension(nullptr, ext);
    const std::string_view name = stem(path);
    return gen_add_extension(std::string(path, name.data() + name.size()).c_str(), ext);
}

HookText gen_add_extension(const char* path, const char* ext) {
    return gen_concat_sep(path, '.', without_dot(ext));
}

HookText gen_basename_with_extension(const char* path, const char* ext) {
    return gen_replace_extension(gen_basename(path), ext);
}

size_t gen_stem_length(const char* name) {
    const std::string_view text = name ? name : "";
    return std::min(text.rfind('.'), text.size());
}

bool gen_same_stem(const char* a, const char* b) {
    return a && b && stem(a) == stem(b);
}

HookText gen_path_derive(const char* dir, const char* path, const char* suffix, const char* ext) {
    if (!path) return gen_path_join(dir, without_dot(ext));
    std::string name = gen_is_empty(dir) ? std::string() : std::string(dir) + path_separator;
    name.append(stem(path)).append(suffix ? suffix : "");
    HookText derived = gen_add_extension(name.c_str(), ext);
    if (dir) gen_canonicalize_path(derived.get());
    return derived;
}

HookText gen_symbol_file_name(const char* path) {
    return gen_replace_extension(path, gen_getenv_default("TAVIKSYM", ".sym"));
}

bool gen_path_equal(const char* a, const char* b) {
    return gen_strequal(a, b);
}

bool gen_basename_equal(const char* path, const char* name) {
    const char* base = gen_basename(path);
    return !gen_is_empty(base) && gen_streq(base, name);
}

bool gen_path_same_dir(const char* a, const char* b) {
    if (!a || !b) return false;
    while (*a && gen_tolower(*a) == gen_tolower(*b)) ++a, ++b;
    return !std::strpbrk(a, kComponentEnds) && !std::strpbrk(b, kComponentEnds);
}

bool gen_path_is_child(const char* parent, const char* path) {
    if (!parent || !path || (*parent && !gen_path_prefix_dir(parent, path))) return false;
    return gen_path_tail_is_whole(skip_separators(path + std::strlen(parent)));
}

bool gen_path_prefix_dir(const char* dir, const char* path) {
    if (!dir || !path || !gen_strprefix_nocase(path, dir)) return false;
    const size_t length = std::strlen(dir);
    return gen_is_path_separator(path[length]) ||
           (length > 0 && gen_is_path_separator(dir[length - 1]));
}

bool gen_path_ends_with(const char* path, const char* end, bool case_sensitive) {
    if (!path || !end) return false;
    const std::string whole = rooted(path);
    const std::string components = rooted(end);
    const char* wanted = components.c_str();
    for (;;) {
        const size_t dots = std::strspn(wanted + 1, ".");
        if (dots < 1 || dots > 2 || wanted[1 + dots] != path_separator) break;
        wanted += 1 + dots;
    }
    const size_t length = std::strlen(wanted);
    if (length > whole.size()) return false;
    const char* actual = whole.c_str() + whole.size() - length;
    return case_sensitive ? gen_streq(actual, wanted) : gen_strequal(actual, wanted);
}
