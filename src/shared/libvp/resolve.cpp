/*
 * Decides which file a path stands for within the view. A path is reduced to the part below the
 * top node, and that part is joined to each lower node to give the candidates. V_resolve then goes
 * by the kind of use: reading takes the first file found, updating copies it up to the caller's
 * path, and writing takes the path as it is. When the nodes come in pairs, paths near the first
 * node of a pair are mapped to the second instead.
 */
#include <string>

#include "shared/genout.h"
#include "shared/indgen/file_open.h"
#include "shared/indgen/paths.h"
#include "shared/indgen/strings.h"
#include "shared/indgensys/directories.h"
#include "shared/indgensys/file_copy.h"
#include "shared/libvp.h"
#include "shared/libvp/view.h"

namespace {

constexpr int kMaxPairLevelsUp = 3;
// Added to the mode of the copied file, so that a read-only file below gets a writable copy: 0444
// turns into 0666.
constexpr uint32_t kWriteBits = 0222;

// What follows the node in the path, without the separators between; null if it is not below.
const char* below(const std::string& node, const char* path) {
    for (const char c : node) {
        if (!path_characters_match(c, *path++)) return nullptr;
    }
    // The match must end at a component: for the node "/w/top", "/w/top/a" gives "a" but
    // "/w/top2/a" is outside. A node that ends in a separator has already passed that point. The
    // node must not be empty.
    if (*path && !gen_is_path_separator(*path) && !gen_is_path_separator(node.back())) {
        return nullptr;
    }
    while (gen_is_path_separator(*path)) ++path;
    return path;
}

// A file that is there but out of reach still hides those beneath it.
bool is_located(const char* candidate) {
    if (gen_plain_access(candidate, kAccessExists) != 0 && missed()) return false;
    if (view_debugging()) gen_info("Located file: %s", candidate);
    return true;
}

HookText locate_below(HookText path) {
    std::vector<HookText> candidates = lower_candidates(path.get());
    for (HookText& candidate : candidates) {
        if (is_located(candidate.get())) return std::move(candidate);
    }
    // Without a hit the last node's candidate is returned. The path itself comes back only if it
    // is outside the top node or there is no lower one.
    return candidates.empty() ? std::move(path) : std::move(candidates.back());
}

}  // namespace

HookText expand_root_prefix(const char* path) {
    const View* view = active_view();
    // "^" and "^/src" name the top node and its src, while "^src" is an ordinary name. The path
    // must not be null while a view is active.
    if (!view || path[0] != '^' || (path[1] && path[1] != '/')) return hook_text(path);
    return gen_path_join(view->nodes.front().c_str(), path[1] ? path + 2 : "");
}

std::vector<HookText> lower_candidates(const char* path) {
    std::vector<HookText> candidates;
    if (const HookText relative = vp_root_relative(path)) {
        const std::vector<std::string>& nodes = active_view()->nodes;
        // Starts at the second node, because the path itself stands for the first.
        for (auto node = nodes.begin() + 1; node != nodes.end(); ++node) {
            candidates.push_back(gen_path_join(node->c_str(), relative.get()));
        }
    }
    return candidates;
}

Parent provide_parent_directory(const char* path) {
    const HookText parent = gen_dirname(path);
    if (!parent || gen_plain_access(parent.get(), kAccessExists) == 0) return Parent::Present;
    // The directory is made only if some node already has it, so a path unknown to the whole view
    // creates nothing.
    const bool made = V_access(parent.get(), kAccessExists) == 0 &&
                      gen_mkdir(parent.get(), kDefaultDirectoryMode) == 0;
    return made ? Parent::Made : Parent::Missing;
}

HookText vp_root_relative(const char* path) {
    const View* view = active_view();
    if (!view || !path) return nullptr;
    std::string absolute = path;
    if (!gen_is_absolute_path(path)) {
        // Dots must be gone before the comparison: from "/w/top/src", "../inc/a.h" becomes
        // "/w/top/inc/a.h" and the answer is "inc/a.h".
        absolute = compacted_path(gen_path_join(view->working_directory.c_str(), path).get());
    }
    const char* rest = below(view->nodes.front(), absolute.c_str());
    if (!rest && view->alternate_root) rest = below(*view->alternate_root, absolute.c_str());
    return rest ? hook_text(*rest ? rest : ".") : nullptr;
}

HookText V_resolve(const char* path, ResolveKind kind) {
    const View* view = active_view();
    if (!view || !path) return gen_strdup(path);
    if (view->in_pairs) return vp_resolve_pairs(path);

    HookText own = expand_root_prefix(path);
    if (kind == ResolveKind::Write || gen_plain_access(own.get(), kAccessExists) == 0) return own;
    if (kind == ResolveKind::Read) return locate_below(std::move(own));
    // The path is returned even if the copy fails; file_to_open checks for that afterwards.
    vp_copy_up(own.get());
    return own;
}

HookText vp_resolve_pairs(const char* path) {
    const View* view = active_view();
    if (!view || !path) return gen_strdup(path);
    HookText absolute = gen_is_absolute_path(path)
                            ? hook_text(path)
                            : gen_path_join(view->working_directory.c_str(), path);
    // Nodes 0 and 1 form the first pair, 2 and 3 the next. A last node without a partner is
    // ignored.
    for (size_t first = 0; first + 1 < view->nodes.size(); first += 2) {
        const HookText relative =
            gen_relative_path(view->nodes[first].c_str(), absolute.get(), false, kMaxPairLevelsUp);
        if (!relative) continue;
        HookText candidate = gen_path_join(view->nodes[first + 1].c_str(), relative.get());
        if (is_located(candidate.get())) return candidate;
    }
    return absolute;
}

int vp_copy_up(const char* path) {
    if (!path || provide_parent_directory(path) == Parent::Missing) return -1;
    // Opening for reading finds the lower file without copying it up, so this does not end up
    // calling itself.
    const OwnedDescriptor source(V_open(path, kOpenRead, 0));
    if (!source) return -1;
    gen_stat_record status;
    gen_fstat(source.get(), &status);
    // Exclusive, so that a failure can never remove a file that was there before.
    OwnedDescriptor target(
        gen_plain_open(path, kOpenWrite | kOpenCreate | kOpenExclusive, status.mode | kWriteBits));
    if (!target) return -1;

    if (copy_and_close(source, std::move(target))) {
        if (view_debugging()) gen_info("Copied file to %s", path);
        return 0;
    }
    if (view_debugging()) gen_fatal_errno("Unable to copy file to %s", path);
    // A partial copy left here would hide the complete file beneath it.
    gen_plain_unlink(path);
    return -1;
}

HookText vp_to_top_node(const char* path) {
    const View* view = active_view();
    if (!view || !path) return nullptr;
    const std::string& top = view->nodes.front();
    if (below(top, path)) return hook_text(path);
    for (const std::string& node : view->nodes) {
        if (const char* rest = below(node, path)) return gen_path_join(top.c_str(), rest);
    }
    return nullptr;
}

HookText vp_find_below(const char* path) {
    const View* view = active_view();
    if (!view || !path) return nullptr;
    // For separate nodes a, b and c, "a/f" is looked for as "b/f" but not as "c/f": only the node
    // right after the one holding the path is tried.
    for (size_t i = 0; i + 1 < view->nodes.size(); ++i) {
        const char* rest = below(view->nodes[i], path);
        if (!rest) continue;
        HookText candidate = gen_path_join(view->nodes[i + 1].c_str(), rest);
        if (gen_plain_access(candidate.get(), kAccessExists) == 0) return candidate;
    }
    return nullptr;
}
