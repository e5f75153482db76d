#include "shared/indconfig.h"
#include "shared/indgen/paths.h"
#include "shared/indgensys/directories.h"
#include "shared/libvp.h"

namespace {

bool is_accessible_file(const char* path, int mode) {
    return V_access(path, mode) == 0 && gen_isdir(path) == 0;
}

// Tries the name in one directory after another, and keeps the first hit. Directories that it no
// longer needs are not even worked out, as that can print warnings.
class Search {
public:
    using Test = bool (*)(const char* path, int mode);

    Search(const char* name, int mode, Test test)
        : name_(name), mode_(mode), test_(test), over_(!name || gen_is_absolute_path(name)) {
        if (name && over_ && gen_isdir(name) == 0 && test(name, mode)) found_ = hook_text(name);
    }

    bool over() const { return over_; }
    HookText result() { return std::move(found_); }

    void in(const char* dir) {
        if (over_ || !dir) return;
        HookText candidate = gen_path_join(dir, name_);
        over_ = test_(candidate.get(), mode_);
        if (over_) found_ = std::move(candidate);
    }

    void inEach(const char* const* dirs) {
        for (; dirs && *dirs; ++dirs) in(*dirs);
    }

    void inEach(const int* types, const char* (*directory_of)(int type)) {
        for (; types && *types != 0 && !over_; ++types) in(directory_of(*types));
    }

    void inUserDirectories() {
        if (!over_) in(gen_getuserversionconfigdir(false, nullptr));
        if (!over_) in(gen_getuserconfigdir(false, nullptr));
    }

private:
    const char* name_ = nullptr;
    int mode_ = kAccessExists;
    Test test_ = nullptr;
    bool over_ = false;
    HookText found_;
};

HookText as_cfg(const HookText& path) {
    return gen_replace_extension(path.get(), ".cfg");
}

}  // namespace

bool gen_accessible(const char* path, int mode) {
    return V_access(path, mode) == 0 || (mode == kAccessExecute && gen_is_program_file(path) == 1);
}

HookText gen_findininstalldirs(const int* types, const char* name, int mode) {
    if (!types) return nullptr;
    Search search(name, mode, gen_accessible);
    search.inEach(types, gen_getinstalldir);
    return search.result();
}

HookText gen_findconfigfile(const int* types, bool skip_user, const char* name, int mode) {
    return types ? gen_findconfigfile_in(types, nullptr, skip_user, name, mode) : nullptr;
}

HookText gen_findconfigfile_in(const int* types, const char* extra_dir, bool skip_user,
                               const char* name, int mode) {
    Search search(name, mode, gen_accessible);
    if (!skip_user) search.inUserDirectories();
    search.in(extra_dir);
    if (!skip_user) search.inEach(types, gen_getinstallconfigdir);
    search.inEach(types, gen_getsitedefaultsdir);
    return search.result();
}

HookText gen_findconfig(const char* name, int mode, bool skip_user, const char* const* dirs_before,
                        const char* const* dirs_after, HookText* error) {
    if (error) *error = nullptr;
    Search search(name, mode, is_accessible_file);
    if (!skip_user) search.inUserDirectories();
    search.inEach(dirs_before);
    if (!skip_user && !search.over()) search.in(gen_getdefaultinstallconfigdir());
    if (!search.over()) search.in(gen_getsitedefaultsdir(kInstallIde));
    search.inEach(dirs_after);
    return search.result();
}

HookText gen_getcfgfilename(const char* dir, const char* name, bool try_override, bool fallback) {
    if (try_override) {
        HookText path = as_cfg(gen_path_resolve_join(dir, "override", name));
        if (V_access(path.get(), kAccessRead) == 0) return path;
    }
    HookText common = gen_path_join(dir, "qvx.cfg");
    if (!fallback || V_access(common.get(), kAccessRead) == 0) return common;
    return as_cfg(gen_path_join(dir, name));
}
