#include <optional>

#include "shared/indgen/paths.h"
#include "shared/indgen/strings.h"
#include "shared/indgensys/full_paths.h"

namespace {

struct Remainders {
    const char* from = nullptr;
    const char* to = nullptr;
};

// What is left of two paths after the directories that they share; none when they share none.
std::optional<Remainders> after_common_directories(const char* from, const char* to) {
    size_t boundary = 0;
    size_t i = 0;
    // The separators that open a path, two for a share, are not a directory in common.
    while (i < 2 && gen_is_path_separator(from[i]) && gen_is_path_separator(to[i])) ++i;
    for (; from[i] && path_characters_match(from[i], to[i]); ++i) {
        if (gen_is_path_separator(from[i]) && i != boundary) boundary = i + 1;
    }
    if (!from[i] && !to[i]) return Remainders{"", ""};
    if (!from[i] && gen_is_path_separator(to[i])) return Remainders{"", to + i + 1};
    if (!to[i] && gen_is_path_separator(from[i])) return Remainders{from + i + 1, ""};
    if (boundary == 0) return std::nullopt;
    return Remainders{from + boundary, to + boundary};
}

HookText relative_path(const char* from_dir, const char* to, int max_up) {
    if (!gen_is_absolute_path(from_dir) || !gen_is_absolute_path(to)) return nullptr;
    const auto rest = after_common_directories(from_dir, to);
    if (!rest) return nullptr;
    if (!*rest->from) return hook_text(*rest->to ? rest->to : ".");

    const int levels = gen_path_depth(rest->from);
    if (levels > max_up || gen_is_absolute_path(rest->from) || gen_is_absolute_path(rest->to)) {
        return nullptr;
    }
    HookText path = hook_text(rest->to);
    for (int level = 0; level < levels; ++level) path = gen_path_join("..", path.get());
    return path;
}

}  // namespace

HookText gen_relative_path(const char* from_dir, const char* to, bool try_full_paths, int max_up) {
    if (!from_dir || !to) return nullptr;
    HookText path = relative_path(from_dir, to, max_up);
    if (path || !try_full_paths) return path;
    return relative_path(gen_fullpath(from_dir).get(), gen_fullpath(to).get(), max_up);
}
