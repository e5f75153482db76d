#include "shared/indgensys/directories.h"

#include <cerrno>
#include <string>
#include <vector>

#include "platform/directory.h"
#include "platform/thread_state.h"
#include "shared/indgen/paths.h"
#include "shared/indgen/strings.h"
#include "shared/indgensys/dir_walker.h"
#include "shared/indgensys/files.h"
#include "shared/libvp.h"

namespace {

// Windows knows a root only with a separator at its end, and other directories only without.
std::string as_the_system_names_it(const char* path) {
    std::string name = path;
    const bool separated = !name.empty() && gen_is_path_separator(name.back());
    if (is_root_path(path)) {
        if (!separated) name += '\\';
    } else if (separated && name.size() > 1) {
        name.pop_back();
    }
    return name;
}

bool remove_contents(const char* dir) {
    DirWalker walker;
    gen_dir_open(&walker, dir);
    bool all_removed = true;
    while (gen_dir_next(&walker)) {
        const char* path = walker.path.get();
        all_removed &= (walker.is_directory ? gen_rmdir_all(path) : gen_remove_file(path)) == 0;
    }
    return all_removed && !walker.failed();
}

}  // namespace

int gen_isdir(const char* path) {
    if (!path || !*path) return -1;
    const std::string name = as_the_system_names_it(path);
    if (!gen_viewpath_active()) {
        const platform::FileKind kind = platform::file_kind(name.c_str());
        if (kind != platform::FileKind::Missing) return kind == platform::FileKind::Directory;
    }
    gen_stat_record status;
    return gen_stat(name.c_str(), &status) == 0 && status.isDirectory();
}

int gen_isdir_in(const char* dir, const char* name) {
    return gen_isdir(gen_path_resolve(dir, name).get());
}

int gen_plain_mkdir(const char* path) {
    return path ? platform::make_directory(path, kPublicDirectoryMode) : -1;
}

int gen_mkdir(const char* path, uint32_t mode) {
    if (!path) return -1;
    if (platform::make_directory(as_the_system_names_it(path).c_str(), mode) == 0) return 0;
    // Not only after EEXIST: for a root, Windows denies access instead.
    const platform::PreservedErrors preserved;
    return gen_isdir(path) > 0 ? 0 : -1;
}

int gen_mkdir_p(const char* path, uint32_t mode) {
    std::vector<HookText> missing;
    for (const char* child = path;; child = missing.back().get()) {
        HookText parent = gen_dirname(child);
        if (!parent || gen_streq(parent.get(), child) || gen_isdir(parent.get()) > 0) break;
        missing.push_back(std::move(parent));
    }
    for (; !missing.empty(); missing.pop_back()) gen_mkdir(missing.back().get(), mode);
    return gen_mkdir(path, mode);
}

bool gen_mkdir_p_ok(const char* path, uint32_t mode) {
    return gen_isdir(path) != 0 || gen_mkdir_p(path, mode) == 0;
}

int gen_rmtree(const char* dir, bool remove_self) {
    if (!dir || !*dir) return -1;
    // Written as "link/" or "link/.", a link would be taken for its target.
    const std::string name = as_the_system_names_it(gen_path_join(dir, nullptr).get());
    if (platform::is_link(name.c_str())) {
        errno = ENOTDIR;
        return remove_self && platform::remove_link(name.c_str()) ? 0 : -1;
    }
    const bool emptied = remove_contents(name.c_str());
    if (remove_self) return platform::remove_directory(name.c_str());
    return emptied ? 0 : -1;
}

int gen_rmdir_all(const char* dir) {
    return gen_rmtree(dir, true);
}

int gen_empty_dir(const char* dir) {
    return gen_rmtree(dir, false);
}
