#include "shared/indconfig.h"
#include "shared/indgen/file_contents.h"
#include "shared/indgen/paths.h"
#include "shared/indgen/strings.h"
#include "shared/indgensys/environment.h"
#include "shared/indgensys/full_paths.h"

namespace {

constinit bool host_width_asked = false;

}  // namespace

HookText gen_readredirect(const char* dir, const char* file) {
    return gen_resolve_in_dir(dir, gen_marker_file_line(dir, nullptr, file, nullptr).get());
}

HookText gen_resolve_in_dir(const char* dir, const char* name) {
    if (!name || !*name) return gen_strdup(name);
    return !dir || gen_is_absolute_path(name) ? gen_abspath(name) : gen_path_join(dir, name);
}

const char* gen_host_platform() {
    return "win64";
}

bool gen_host_is_64bit() {
    host_width_asked = true;
    return true;
}

bool gen_host_is_64bit_was_asked() {
    return host_width_asked;
}

const char* gen_tools_redirect_variable() {
    return "QVX_REDIRECT_TOOLS_PATH";
}

HookText gen_readtoolsredirect(const char* dir, bool ignore_env) {
    const HookText line = gen_marker_file_line(dir, nullptr, ".redirect_tools", nullptr);
    if (!line) return nullptr;
    return gen_resolve_in_dir(
        dir,
        ignore_env ? line.get() : gen_getenv_default(gen_tools_redirect_variable(), line.get()));
}

HookText gen_gettoolpath(const char* name, const char* dir, bool prefer_host64) {
    if (!dir) dir = gen_getinstalldir(kInstallTools);
    if (prefer_host64 && gen_host_is_64bit()) {
        HookText tool = gen_path_resolve_join(dir, "host64", name);
        if (gen_is_program_file(tool.get()) == 1) return tool;
    }
    return gen_path_join(dir, name);
}
