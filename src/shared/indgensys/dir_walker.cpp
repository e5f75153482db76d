#include "shared/indgensys/dir_walker.h"

#include <algorithm>
#include <vector>

#include "shared/indgen/paths.h"
#include "shared/indgen/strings.h"
#include "shared/indgensys/directories.h"
#include "shared/libvp.h"

namespace {

bool is_vcs_directory(const char* name) {
    return gen_streq(name, "CVS") || gen_streq(name, ".svn");
}

bool accepts(const DirWalker& walker) {
    const char* name = walker.name.c_str();
    if (!walker.is_directory) {
        return !walker.skip_files &&
               (!walker.extension || gen_has_extension(name, walker.extension.get()));
    }
    const bool dots = walker.name == "." || walker.name == "..";
    return !walker.skip_directories && !(walker.skip_dots && dots) &&
           !(walker.skip_version_control && is_vcs_directory(name));
}

}  // namespace

bool gen_dir_open(DirWalker* walker, const char* dir) {
    *walker = {.dir = gen_isdir(dir) > 0 ? hook_text(dir) : nullptr, .skip_dots = true};
    return walker->dir != nullptr;
}

void gen_dir_set_file_filter(DirWalker* walker, bool skip_all_files, const char* ext) {
    walker->skip_files = skip_all_files;
    walker->extension = gen_strdup(ext);
}

void gen_dir_set_dir_filter(DirWalker* walker, bool skip_all_dirs, bool skip_dots, bool skip_vcs) {
    walker->skip_directories = skip_all_dirs;
    walker->skip_dots = skip_dots;
    walker->skip_version_control = skip_vcs;
}

const char* gen_dir_next(DirWalker* walker) {
    while (const char* name = gen_dir_read(walker)) {
        if (accepts(*walker)) return name;
    }
    return nullptr;
}

const char* gen_dir_read(DirWalker* walker) {
    const char* dir = walker->dir.get();
    if (!dir) return nullptr;
    if (!walker->reader) {
        // Canonical, as the entries' paths will be, so that they name what is listed.
        const HookText listed = gen_path_join(dir, nullptr);
        walker->reader = std::make_unique<platform::DirectoryReader>(listed.get());
    }
    const auto entry = walker->reader->next();
    if (!entry) return nullptr;
    walker->name = entry->name;
    walker->path = path_of_entry(dir, entry->name.c_str());
    walker->is_directory = entry->is_directory;
    return walker->name.c_str();
}

void gen_dir_close(DirWalker* walker) {
    *walker = {};
}

int32_t gen_dir_list(const char* dir, char*** list) {
    DirWalker walker;
    gen_dir_open(&walker, dir);
    std::vector<HookText> paths;
    while (gen_dir_read(&walker)) paths.push_back(std::move(walker.path));
    if (list) {
        *list = hook_allocate<char*>(paths.size() + 1).release();
        std::transform(paths.begin(), paths.end(), *list,
                       [](HookText& path) { return path.release(); });
    }
    return static_cast<int32_t>(paths.size());
}

bool gen_dir_is_empty(const char* dir) {
    DirWalker walker;
    return gen_dir_open(&walker, dir) && !gen_dir_next(&walker) && !walker.failed();
}

bool gen_is_empty_dir(const char* dir) {
    return gen_dir_is_empty(dir);
}

HookText gen_find_in_tree(const char* dir, const char* name, int mode, bool recurse) {
    DirWalker walker;
    if (!gen_path_has_no_dir(name) || !gen_dir_open(&walker, dir)) return nullptr;
    HookText candidate = path_of_entry(dir, name);
    if (V_access(candidate.get(), mode) == 0 && gen_isdir(candidate.get()) == 0) return candidate;

    gen_dir_set_file_filter(&walker, true, nullptr);
    while (recurse && gen_dir_next(&walker)) {
        if (HookText found = gen_find_in_tree(walker.path.get(), name, mode, true)) return found;
    }
    return nullptr;
}

bool gen_is_vcs_name(const char* name) {
    return is_vcs_directory(name) || gen_streq(name, "mvc.log");
}

HookText path_of_entry(const char* dir, const char* name) {
    if (!dir || !*dir) return gen_strdup(name);
    const bool separated = gen_is_path_separator(std::string_view(dir).back());
    const HookText path = gen_concat_sep(dir, separated ? '\0' : gen_path_separator(), name);
    return gen_path_join(path.get(), nullptr);
}
