#include <array>
#include <optional>
#include <utility>

#include "shared/gen_format.h"
#include "shared/genout.h"
#include "shared/indconfig.h"
#include "shared/indgen/file_contents.h"
#include "shared/indgen/paths.h"
#include "shared/indgen/strings.h"
#include "shared/indgen/version.h"
#include "shared/indgensys/directories.h"
#include "shared/indgensys/environment.h"
#include "shared/indgensys/files.h"
#include "shared/indgensys/full_paths.h"
#include "shared/indgensys/host.h"
#include "shared/indgensys/kept_text.h"
#include "shared/program_name.h"

namespace {

constexpr const char* kRedirectFile = ".redirect_host32";

// Where a directory lies, seen from the install directory.
struct Leaf {
    const char* installed = nullptr;
    const char* in_source_tree = nullptr;

    const char* in(bool source_tree) const { return source_tree ? in_source_tree : installed; }
};

constexpr Leaf kTarget{"target", "../src/target"};
constexpr Leaf kDefaults{"defaults", "../src/configuration/defaults"};
constexpr Leaf kConfig{"config", "../src/configuration/qvx_internal"};

// One directory for each install type.
class PerType {
public:
    // Null for an unsupported type.
    KeptText* find(int type, const char* getter) {
        if (type >= kInstallTools && type <= kInstallIde) return &(*this)[type];
        if (!std::exchange(warned_, true)) gen_warning("%s(): Unsupported install type", getter);
        return nullptr;
    }

    KeptText& operator[](int type) { return directories_[type - kInstallTools]; }

private:
    std::array<KeptText, kInstallIde - kInstallTools + 1> directories_;
    bool warned_ = false;
};

constinit PerType install_directories;
constinit PerType site_defaults;
constinit PerType install_configs;
constinit KeptText target_directory;
constinit bool warned_of_install_directory = false;

constinit std::optional<bool> source_tree;
constinit std::optional<bool> progdir_source_tree;
constinit std::optional<bool> marker_present;
constinit std::optional<bool> ide_sequence;

constinit KeptText user_directory;
constinit KeptText user_version_directory;
constinit bool user_directory_created = false;
constinit bool user_variable_applied = false;

const char* derived(KeptText* kept, int type, const Leaf& leaf) {
    if (!kept) return nullptr;
    const char* directory = kept->get([&]() -> HookText {
        const char* install = gen_getinstalldir(type);
        return install ? gen_path_join(install, leaf.in(gen_is_source_tree_dir(install))) : nullptr;
    });
    return directory ? directory : leaf.installed;
}

bool program_in_source_tree(std::optional<bool>& kept) {
    if (const char* program = kept ? nullptr : gen_getprogdir()) {
        kept = gen_is_source_tree_dir(program);
    }
    return kept.value_or(false);
}

bool make_user_directory(const char* directory, HookText* error) {
    if (gen_mkdir(directory, kDefaultDirectoryMode) == 0) return true;
    if (error) *error = gen_concat("Couldn't create user config directory: ", directory);
    return false;
}

void replace_user_directory(HookText directory) {
    user_directory.set(std::move(directory));
    user_version_directory.drop();
    user_directory_created = false;
    user_variable_applied = false;
}

}  // namespace

const char* gen_getinstalldir(int type) {
    KeptText* kept = install_directories.find(type, "gen_getinstalldir");
    if (!kept) return nullptr;
    if (kept->peek()) return kept->peek();

    const char* program = gen_getprogdir();
    if (!program) {
        warn_of_unknown_program("gen_getinstalldir", &warned_of_install_directory);
        return nullptr;
    }
    HookText redirect = gen_readredirect(program, kRedirectFile);
    // Not kept, so that gen_setinstalldir can still say otherwise.
    if (type != kInstallIde && gen_rtos_marker_present() && !redirect) return program;
    kept->set(redirect ? std::move(redirect) : hook_text(program));
    return kept->peek();
}

const char* gen_gettargetdir() {
    return derived(&target_directory, kInstallTools, kTarget);
}

const char* gen_getsitedefaultconfigdir(int type) {
    return derived(site_defaults.find(type, "gen_getsitedefaultconfigdir"), type, kDefaults);
}

const char* gen_getsitedefaultsdir(int type) {
    return gen_getsitedefaultconfigdir(type);
}

const char* gen_getinstallconfigdir(int type) {
    return derived(install_configs.find(type, "gen_getinstallconfigdir"), type, kConfig);
}

const char* gen_getdefaultinstallconfigdir() {
    const char* directory = install_configs[kInstallIde].get([]() -> HookText {
        const char* install = gen_getinstalldir(kInstallIde);
        return install ? gen_path_join(install, kConfig.in(gen_in_source_tree())) : nullptr;
    });
    return directory ? directory : kConfig.installed;
}

bool gen_rtos_marker_present() {
    if (const char* ide = marker_present ? nullptr : gen_getinstalldir(kInstallIde)) {
        marker_present =
            gen_marker_file_line(ide, nullptr, ".rtos_is_cordavane", nullptr) != nullptr;
    }
    return marker_present.value_or(false);
}

bool gen_setinstalldir(const char* path) {
    if (!gen_rtos_marker_present() || !path) return false;
    KeptText& tools = install_directories[kInstallTools];
    if (tools.peek()) return gen_same_path(tools.peek(), path);
    tools.set(hook_text(path));
    for (const int type : {kInstallTools, kInstallOtherTools}) {
        site_defaults[type].drop();
        install_configs[type].drop();
    }
    return true;
}

bool gen_is_source_tree_dir(const char* dir) {
    if (!dir) return false;
    const HookText redirect = gen_readredirect(dir, kRedirectFile);
    const auto has = [&](const char* leaf) {
        return gen_isdir_in(redirect ? redirect.get() : dir, leaf) > 0;
    };
    return !has(kTarget.installed) && !has(kDefaults.installed) && has(kTarget.in_source_tree) &&
           has("../src/configuration");
}

bool gen_in_source_tree() {
    return program_in_source_tree(source_tree);
}

bool gen_progdir_in_source_tree() {
    return program_in_source_tree(progdir_source_tree);
}

bool gen_has_ide_sequence() {
    if (ide_sequence) return *ide_sequence;
    const HookText program = gen_findprogramdir(recorded_program_path(), false, true);
    if (!program) return false;
    const HookText file =
        gen_path_resolve_join(program.get(), kDefaults.in(gen_in_source_tree()), ".ide_sequence");
    return ide_sequence.emplace(gen_exists(file.get()));
}

const char* gen_getuserconfigdir(bool create, HookText* error) {
    if (error) *error = nullptr;
    if (const char* chosen = user_variable_applied ? nullptr : gen_getenv("QVX_VAL_CFG_DIR")) {
        gen_setuserconfigdir(chosen);
        user_variable_applied = true;
    }
    const char* directory =
        user_directory.get([] { return gen_path_join(gen_getappdatadir(), "QVX"); });
    if (create && !user_directory_created) {
        user_directory_created = make_user_directory(directory, error);
    }
    return directory;
}

const char* gen_getuserversionconfigdir(bool create, HookText* error) {
    if (error) *error = nullptr;
    const char* directory = user_version_directory.get([&] {
        return gen_path_resolve(gen_getuserconfigdir(create, nullptr),
                                format_text("v%d", gen_version_major()).c_str());
    });
    if (create) {
        // The user directory may first have been asked for without being made.
        gen_mkdir(user_directory.peek(), kDefaultDirectoryMode);
        make_user_directory(directory, error);
    }
    return directory;
}

void gen_setuserconfigdir(const char* path) {
    if (path && *path) replace_user_directory(hook_text(path));
}

void gen_resetconfigdirs() {
    replace_user_directory(nullptr);
    install_configs[kInstallIde].drop();
    site_defaults[kInstallIde].drop();
    target_directory.drop();
}

void gen_config_hook() {}
