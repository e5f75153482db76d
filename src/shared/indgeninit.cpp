#include "shared/indgeninit.h"

#include <span>
#include <string>
#include <utility>

#include "platform/module.h"
#include "platform/socket_library.h"
#include "shared/gen_locale.h"
#include "shared/gen_switch.h"
#include "shared/indgen/paths.h"
#include "shared/indgen/strings.h"
#include "shared/libvp.h"
#include "shared/qvxlog.h"

constinit bool gen_switches_initialized = false;
constinit bool gen_log_init_done = false;

namespace {

constinit bool sockets_started = false;
constinit bool gen_destructed = false;

HookText program_name_from(const char* path) {
    const char* base = gen_basename(path);
    return gen_has_extension(base, ".exe") ? gen_replace_extension(base, nullptr) : hook_text(base);
}

std::string join_for_log(std::span<char* const> arguments) {
    std::string line;
    for (const std::string_view argument : arguments) {
        const char* quote = argument.find(' ') != std::string_view::npos ? "\"" : "";
        line.append(quote).append(argument).append(quote).append(" ");
    }
    line.pop_back();
    return line;
}

void log_destruct(const char* step) {
    QVXLog_Printf("indgeninit", "gen_destruct: %s", step);
}

}  // namespace

void gen_init(bool /*flag*/, int* argc, char** argv, int hook_argument, int viewpath_mode) {
    gen_set_memory_priority();
    sockets_started = platform::start_sockets(platform::kSockets1_1);

    const char* given = gen_or_empty(*argc > 0 ? argv[0] : nullptr);
    const std::string path = gen_is_absolute_path(given) ? given : platform::running_program_file();
    gen_setprogname(program_name_from(path.c_str()).get());
    gen_setprogpath(path.c_str());

    if (!std::exchange(gen_switches_initialized, true)) GSwitch_Init(argc, argv);
    if (!std::exchange(gen_log_init_done, true)) gen_log_init();
    gen_viewpathing(viewpath_mode);
    gen_init_hook(path.c_str(), hook_argument);
}

void gen_init_service(const char* library_path, int hook_argument, int viewpath_mode) {
    int argc = 1;
    char* argv[] = {const_cast<char*>(library_path), nullptr};
    gen_init(false, &argc, argv, hook_argument, viewpath_mode);
}

void gen_init_log_args(int* argc, char** argv, int hook_argument, int viewpath_mode) {
    gen_init(true, argc, argv, hook_argument, viewpath_mode);
    if (GSwitch_IsOn(&gswitch::VarnoLogArgsOnStartup) && *argc > 0 && argv[0] && *argv[0]) {
        QVXLog_Message("PROGRAM_ARGS", join_for_log(std::span(argv, *argc)).c_str());
    }
}

void gen_destruct() {
    log_destruct("entered");
    if (std::exchange(gen_destructed, true)) {
        log_destruct("returning early");
        return;
    }
    log_destruct("calling gen_destruct_qvx");
    gen_destruct_qvx();
    log_destruct("returned from gen_destruct_qvx");
    if (sockets_started) {
        log_destruct("calling WSACleanup");
        platform::stop_sockets();
        log_destruct("returned from WSACleanup");
    }
    gen_clearroots();
    vp_teardown();
    log_destruct("returning");
}

void gen_set_memory_priority() {
    platform::set_normal_memory_priority();
}

void gen_log_init() {
    qvxlog_thread_buffer();
}

void gen_init_hook(const char* /*path*/, int /*hook_argument*/) {
    gen_mbinit();
}

void gen_destruct_qvx() {}

int gen_hook_zero() {
    return 0;
}

int gen_hook_zero_arg(int /*argument*/) {
    return 0;
}
