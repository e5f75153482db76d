/*
 * Keeps one list of root directories for the process and finds the part of a path that lies below
 * one of them. Roots arrive as text separated by ';' or ','; each entry is trimmed, made full or
 * canonical if asked, and added. Lookups go through the list in order. Once gen_roots_use_viewpath
 * has been called, an active view answers in place of the list. Pointers from gen_getroots hold
 * only until the list next changes, since adding can move the arrays.
 */
#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "shared/gen_strarray.h"
#include "shared/indgen/paths.h"
#include "shared/indgen/strings.h"
#include "shared/indgensys/full_paths.h"
#include "shared/libvp.h"
#include "shared/libvp/view.h"

namespace {

constexpr size_t kMaxEntriesPerCall = 128;

// Two parallel arrays of owned texts, each closed by a null.
struct RootList {
    // The closing null is there from the start, and count leaves it out.
    std::vector<char*> names{nullptr};
    std::vector<char*> written{nullptr};

    // The arrays own raw pointers, so a list must not be copied: both copies would free the same
    // texts.
    ~RootList() {
        std::for_each(names.begin(), names.end(), HookFree{});
        std::for_each(written.begin(), written.end(), HookFree{});
    }

    int32_t count() const { return static_cast<int32_t>(names.size() - 1); }

    void add(HookText name, const char* as_written) {
        // The written form is kept only if it is absolute and differs from the stored name.
        // Otherwise its place holds null, so the second array must be walked by count and not up
        // to the first null.
        const bool other_name =
            gen_is_absolute_path(as_written) && !gen_streq(as_written, name.get());
        names.insert(names.end() - 1, name.release());
        written.insert(written.end() - 1, other_name ? hook_text(as_written).release() : nullptr);
    }
};

constinit RootList* roots = nullptr;
constinit bool use_view_root = false;

std::string_view without_trailing_separators(std::string_view text) {
    while (!text.empty() && gen_is_path_separator(text.back())) text.remove_suffix(1);
    return text;
}

struct DirListOptions {
    bool canonicalize = false;
    bool full_paths = false;
    bool reuse_known = false;
};

int32_t add_root(std::string_view entry, const DirListOptions& options) {
    const std::string written(without_trailing_separators(entry));
    // An entry made of separators alone, such as "/", counts as empty too, because trimming leaves
    // nothing of it.
    if (written.empty()) return kRootEmpty;
    // Without its separator, a drive's root would be taken for its working directory.
    const std::string place = written.ends_with(':') ? std::string(entry) : written;
    HookText name = options.full_paths ? view_full_path(place.c_str()) : hook_text(written);
    if (options.canonicalize) gen_canonicalize_path(name.get());

    if (!roots) roots = new RootList;
    if (options.reuse_known) {
        const int32_t known = gen_strarray_find(
            roots->names.data(), static_cast<uint32_t>(roots->count()), name.get(), false);
        // The index is returned in place of kRootAdded, so the caller can tell a known root from a
        // new one.
        if (known >= 0) return known;
    }
    roots->add(std::move(name), written.c_str());
    return kRootAdded;
}

// Adds the entries of the text to the list, and gives the index map.
std::vector<int32_t> gen_parse_dirlist(const char* text, const DirListOptions& options) {
    std::vector<int32_t> map;
    // Each entry read gives one value in the map, empty ones included: "a;;b" gives three, while
    // "a;" gives one. Entries after the 128th are left unread.
    while (text && *text && map.size() < kMaxEntriesPerCall) {
        const size_t length = std::strcspn(text, ";,");
        map.push_back(add_root({text, length}, options));
        text += text[length] ? length + 1 : length;
    }
    return map;
}

}  // namespace

void gen_setroots(const char* text, bool canonicalize) {
    gen_clearroots();
    gen_parse_dirlist(text, {.canonicalize = canonicalize, .full_paths = true});
}

int32_t gen_addroots(const char* text, bool canonicalize, bool append,
                     HookPtr<int32_t[]>* index_map, int32_t* map_count) {
    if (!append) gen_clearroots();
    // Asking for the index map also turns on the search for known roots; without it duplicates are
    // added. Appending "a;;b" to a list that holds only "a" gives the map 0, kRootEmpty,
    // kRootAdded and the result 1.
    const std::vector<int32_t> map = gen_parse_dirlist(
        text, {.canonicalize = canonicalize, .reuse_known = index_map != nullptr});
    if (index_map) {
        *index_map = hook_allocate<int32_t[]>(map.size());
        std::copy(map.begin(), map.end(), index_map->get());
    }
    if (map_count) *map_count = static_cast<int32_t>(map.size());
    return static_cast<int32_t>(std::count(map.begin(), map.end(), kRootAdded));
}

void gen_clearroots() {
    delete std::exchange(roots, nullptr);
}

int32_t gen_getroots(const char* const** names, const char* const** written) {
    // Stands in for a missing list, so that callers get arrays closed by a null in either case.
    static constexpr const char* kNone[] = {nullptr};
    if (names) *names = roots ? roots->names.data() : kNone;
    if (written) *written = roots ? roots->written.data() : kNone;
    return roots ? roots->count() : 0;
}

void gen_roots_use_viewpath() {
    use_view_root = true;
}

HookText gen_root_relative_path(const char* path, int32_t* index, const char* const* names,
                                const char* const* written, int32_t count, int absolute) {
    const auto answer = [&](HookText rest, int32_t root) {
        if (index) *index = root;
        return rest;
    };
    if (!path) return answer(nullptr, -1);
    // The given names are ignored here, and index 0 is set even for a path outside the view, so
    // callers have to test the returned text.
    if (use_view_root && gen_viewpath_active()) return answer(vp_root_relative(path), 0);

    // A positive value is the caller's word that the path is absolute; otherwise a relative path
    // is taken from the current directory.
    const HookText full = absolute > 0 || gen_is_absolute_path(path)
                              ? hook_text(path)
                              : gen_path_join(gen_getcwd(), path);
    // Order decides, not length: with "/a" listed before "/a/b", the path "/a/b/c" gives index 0
    // and "b/c".
    for (int32_t i = 0; i < count; ++i) {
        const char* rest = gen_root_relative(names[i], full.get());
        if (!rest && written) rest = gen_root_relative(written[i], full.get());
        if (rest) return answer(hook_text(rest), i);
    }
    return answer(nullptr, -1);
}

HookText gen_rootrelpath(const char* path, int32_t* index) {
    const char* const* names = nullptr;
    const char* const* written = nullptr;
    const int32_t count = gen_getroots(&names, &written);
    return gen_root_relative_path(path, index, names, written, count, -1);
}

const char* gen_root_relative(const char* root, const char* path) {
    if (!root || !path) return nullptr;
    // Trimming lets "/" serve as a root. Its prefix is empty, and the separator check below still
    // accepts "/x" but not "x".
    const std::string prefix(without_trailing_separators(root));
    const bool holds = gen_is_drive_path(root) ? gen_strprefix_nocase(path, prefix.c_str())
                                               : gen_strprefix(path, prefix.c_str());
    if (!holds) return nullptr;
    const char* rest = path + prefix.size();
    // Keeps "/ab" from passing as a path below "/a".
    if (*rest && !gen_is_path_separator(*rest)) return nullptr;
    while (gen_is_path_separator(*rest)) ++rest;
    return *rest ? rest : ".";
}

bool gen_is_drive_path(const char* path) {
    if (!path) return false;
    // The colon must stand right before the first backslash, as in "C:\src". Without a backslash
    // only a bare drive such as "C:" counts.
    const char* backslash = std::strchr(path, '\\');
    if (!backslash) return has_drive_letter(path) && !path[kDriveLength];
    return backslash != path && backslash[-1] == ':';
}
