#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/directory.h"
#include "platform/file.h"
#include "platform/posix/command_line.h"
#include "platform/posix/native_path.h"
#include "platform/posix/orphan.h"

namespace platform {
namespace {

constexpr int kIdleNiceness = 19;
constexpr std::string_view kExtension = ".exe";

// A child that has ended keeps its id until its parent collects it.
bool is_zombie(pid_t id) {
    FILE* file = std::fopen(("/proc/" + std::to_string(id) + "/stat").c_str(), "re");
    if (!file) return false;
    // Enough for the id, the name of at most 16 bytes and the state that follows it.
    constexpr size_t kRecordHead = 128;
    char record[kRecordHead] = {};
    const size_t length = std::fread(record, 1, sizeof record, file);
    std::fclose(file);
    const std::string_view text(record, length);
    const size_t name_end = text.rfind(')');
    return name_end != std::string_view::npos && text.substr(name_end).starts_with(") Z");
}

std::vector<char*> pointers_to(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Of two variables of one name Windows programs see the first, but a shell would take the last.
std::vector<std::string> split_environment(const char* block) {
    std::vector<std::string> variables;
    for (; block && *block; block += std::strlen(block) + 1) {
        const std::string name = std::string(block, std::strcspn(block, "=")) + '=';
        const auto same_name = [&](const std::string& known) { return known.starts_with(name); };
        if (std::ranges::none_of(variables, same_name)) variables.emplace_back(block);
    }
    return variables;
}

// What the child does before its program starts.
class ChildSetup {
public:
    explicit ChildSetup(const ChildStart& start) {
        ok_ = posix_spawn_file_actions_init(&actions_) == 0;
        if (start.handles) {
            connect(STDIN_FILENO, start.handles->input);
            connect(STDOUT_FILENO, start.handles->output);
            connect(STDERR_FILENO, start.handles->error);
        }
        if (start.directory) {
            const std::string directory = native_path(start.directory);
            ok_ = ok_ && posix_spawn_file_actions_addchdir_np(&actions_, directory.c_str()) == 0;
        }
    }
    ChildSetup(const ChildSetup&) = delete;
    ChildSetup& operator=(const ChildSetup&) = delete;

    ~ChildSetup() {
        posix_spawn_file_actions_destroy(&actions_);
        for (const int copy : copies_) close(copy);
    }

    bool ok() const { return ok_; }
    const posix_spawn_file_actions_t* actions() const { return &actions_; }

private:
    void connect(int stream, Handle handle) {
        // Left closed, the stream would become the first file that the child opens.
        if (handle == kNoHandle || (handle == stream && fcntl(handle, F_GETFD) < 0)) {
            ok_ = ok_ &&
                  posix_spawn_file_actions_addopen(&actions_, stream, "/dev/null", O_RDWR, 0) == 0;
            return;
        }
        // The handle may itself be a standard stream that an earlier step has replaced.
        const int copy = fcntl(handle, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        if (copy >= 0) copies_.push_back(copy);
        ok_ = ok_ && copy >= 0 && posix_spawn_file_actions_adddup2(&actions_, copy, stream) == 0;
    }

    posix_spawn_file_actions_t actions_{};
    std::vector<int> copies_;
    bool ok_ = false;
};

// Prepares the start and gives it to spawn(program, arguments, actions, environment), which gives
// posix_spawnp's result. Gives that result, or EINVAL.
template <typename Spawn>
int start_with(const ChildStart& start, Spawn spawn) {
    std::vector<std::string> arguments =
        split_command_line(start.command_line ? start.command_line : "");
    if (arguments.empty() && start.program) arguments.emplace_back(start.program);
    const ChildSetup setup(start);
    if (arguments.empty() || !setup.ok()) return EINVAL;

    // A program's path is taken from our working directory, not from the child's.
    std::string program = native_path(start.program ? start.program : arguments.front());
    if (start.program || program.find('/') != std::string::npos) {
        program = full_path(program.c_str()).value_or(program);
    }

    std::vector<std::string> variables = split_environment(start.environment);
    // The child's first argument names the program as it runs, or it would name no file here.
    const auto attempt = [&] {
        if (!program.ends_with(kExtension) && arguments.front().ends_with(kExtension)) {
            arguments.front().resize(arguments.front().size() - kExtension.size());
        }
        return spawn(program.c_str(), pointers_to(arguments).data(), setup.actions(),
                     start.environment ? pointers_to(variables).data() : environ);
    };
    int error = attempt();
    if (error == ENOENT && program.ends_with(kExtension)) {
        program.resize(program.size() - kExtension.size());
        error = attempt();
    }
    return error;
}

bool succeeded(int error) {
    errno = error;
    return error == 0;
}

}  // namespace

uint32_t process_id() {
    return static_cast<uint32_t>(getpid());
}

bool process_alive(uint32_t id) {
    // Zero and negative ids would name process groups.
    const auto process = static_cast<pid_t>(id);
    return process > 0 && (kill(process, 0) == 0 || errno == EPERM) && !is_zombie(process);
}

bool set_idle_priority(bool idle) {
    return setpriority(PRIO_PROCESS, 0, idle ? kIdleNiceness : 0) == 0;
}

std::optional<CpuLimitFailure> limit_cpu_time(const char*, int64_t seconds) {
    using Step = CpuLimitFailure::Step;
    rlimit limit{};
    if (getrlimit(RLIMIT_CPU, &limit) != 0) {
        return CpuLimitFailure{Step::Query, static_cast<uint32_t>(errno)};
    }
    limit.rlim_cur = static_cast<rlim_t>(seconds);
    if (setrlimit(RLIMIT_CPU, &limit) != 0) {
        return CpuLimitFailure{Step::Set, static_cast<uint32_t>(errno)};
    }
    return std::nullopt;
}

int replace_process(const char* program, const char* const* quoted_arguments) {
    std::vector<std::string> arguments;
    for (; *quoted_arguments; ++quoted_arguments) {
        std::string_view quoted = *quoted_arguments;
        arguments.push_back(take_argument(quoted));
    }
    return execvp(native_path(program).c_str(), pointers_to(arguments).data());
}

StandardHandles standard_handles() {
    return {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO};
}

bool has_console() {
    return isatty(STDIN_FILENO) || isatty(STDOUT_FILENO) || isatty(STDERR_FILENO);
}

std::optional<Child> start_child(const ChildStart& start) {
    pid_t child = 0;
    const int error =
        start_with(start, [&](const char* program, char* const* arguments,
                              const posix_spawn_file_actions_t* actions, char* const* environment) {
            return posix_spawnp(&child, program, actions, nullptr, arguments, environment);
        });
    return succeeded(error) ? std::optional(child) : std::nullopt;
}

bool start_and_release_child(const ChildStart& start) {
    return succeeded(start_with(start, [](auto... how) { return spawn_orphan(how...).error; }));
}

std::optional<std::string> search_program(const char* name) {
    const char* variable = std::getenv("PATH");
    std::string_view plain = name;
    if (plain.ends_with(kExtension)) plain.remove_suffix(kExtension.size());
    for (std::string_view rest = variable ? variable : ""; !rest.empty();) {
        const std::string directory(rest.substr(0, rest.find(':')));
        rest.remove_prefix(std::min(directory.size() + 1, rest.size()));
        if (directory.empty()) continue;
        for (const std::string_view file : {std::string_view(name), plain}) {
            const std::string path = directory + '/' + std::string(file);
            if (file_kind(path.c_str()) == FileKind::File && access(path.c_str(), X_OK) == 0) {
                return path;
            }
        }
    }
    return std::nullopt;
}

}  // namespace platform
