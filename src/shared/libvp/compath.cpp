/*
 * Shortens paths as text alone, without looking at the disk. Components are cut off one at a time
 * as views into the caller's path, gathered in a list and joined into a new string. V_compath and
 * V2_compath then write that string over the path they were given, so the joining must be finished
 * before the copying starts.
 */
#include <algorithm>
#include <cstring>
#include <string_view>

#include "shared/gen_exit.h"
#include "shared/genout.h"
#include "shared/libvp.h"
#include "shared/libvp/view.h"

namespace {

constexpr size_t kMaxComponents = 128;

using Components = std::vector<std::string_view>;

// The next component, or an empty one at the end.
std::string_view take_component(const char*& text) {
    text += std::strspn(text, "/");
    const std::string_view component(text, std::strcspn(text, "/"));
    text += component.size();
    return component;
}

// Past the limit the rest of the path is kept as one component, so that it still names its file.
bool push(Components& kept, std::string_view component) {
    // With 128 components kept, the view of the 129th runs on to the path's terminating null, so
    // the views must point into null-terminated text.
    const bool fits = kept.size() < kMaxComponents;
    kept.push_back(fits ? component : std::string_view(component.data()));
    return fits;
}

std::string joined(bool rooted, const Components& components) {
    std::string path;
    for (const std::string_view component : components) {
        if (rooted || !path.empty()) path += '/';
        path += component;
    }
    return !path.empty() ? path : rooted ? "/" : ".";
}

char* store(char* path, const std::string& text) {
    std::memcpy(path, text.c_str(), text.size() + 1);
    return path;
}

}  // namespace

std::string compacted_path(const char* path) {
    Components kept;
    const char* rest = path;
    for (std::string_view component; !(component = take_component(rest)).empty();) {
        if (component == ".") continue;
        // A ".." stays when there is no name before it to cancel: "../../a" is unchanged, and
        // "/../a" keeps its ".." as well.
        if (component == ".." && !kept.empty() && kept.back() != "..") {
            kept.pop_back();
        } else if (!push(kept, component)) {
            gen_error("[V_compath]: too many directory components for \"%s\"", path);
            break;
        }
    }
    return joined(*path == '/', kept);
}

char* V_compath(char* path) {
    return path ? store(path, compacted_path(path)) : nullptr;
}

char* V2_compath(char* path) {
    if (!path) return nullptr;
    if (*path != '/') {
        gen_perror_exit(kExitFatal,
                        "INTERNAL ERROR: libvp: chdir: compath2: (1) [%s] not absolute path", path);
    }
    Components kept;
    bool seen_dots = false;
    bool resolving = true;
    const char* rest = path;
    for (std::string_view component; !(component = take_component(rest)).empty();) {
        if (resolving && (component == "." || component == "..")) {
            seen_dots = true;
            // At the root a ".." is dropped, unlike in compacted_path.
            if (component == ".." && !kept.empty()) kept.pop_back();
            continue;
        }
        // Only the first run of dots is resolved. The next ordinary name ends it and later dots
        // are kept as they stand, so "/a/b/../c/../d" becomes "/a/c/../d".
        if (seen_dots) resolving = false;
        if (!push(kept, component)) {
            gen_error("[V2_compath]: too many directory components for \"%s\"", path);
            break;
        }
    }
    return store(path, joined(true, kept));
}
