#include "platform/posix/orphan.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/pipe.h"
#include "platform/posix/wait_slices.h"

namespace platform {
namespace {

// An end whose status cannot be had counts as a failure.
bool fails_within(pid_t program, int32_t watch_ms) {
    int status = 0;
    pid_t ended = 0;
    wait_in_slices(watch_ms, [&](int slice_ms) {
        ended = waitpid(program, &status, WNOHANG);
        if (ended < 0 && errno == EINTR) ended = 0;
        if (ended != 0) return true;
        poll(nullptr, 0, slice_ms);
        return false;
    });
    return ended != 0 && !(ended == program && WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// The go-between is a copy of a process that may have other threads, so it allocates nothing and
// leaves by _exit.
[[noreturn]] void go_between(Handle report, const char* program, char* const* arguments,
                             const posix_spawn_file_actions_t* actions, char* const* environment,
                             int32_t watch_ms) {
    OrphanStart outcome;
    pid_t started = 0;
    outcome.error = posix_spawnp(&started, program, actions, nullptr, arguments, environment);
    if (outcome.error == 0 && watch_ms > 0) outcome.failed = fails_within(started, watch_ms);
    while (write(report, &outcome, sizeof outcome) < 0 && errno == EINTR) continue;
    _exit(0);
}

}  // namespace

OrphanStart spawn_orphan(const char* program, char* const* arguments,
                         const posix_spawn_file_actions_t* actions, char* const* environment,
                         int32_t watch_ms) {
    Pipe report = create_plain_pipe(sizeof(OrphanStart));
    if (!report.read_end) return {.error = errno};
    const pid_t child = fork();
    if (child == 0) {
        go_between(report.write_end.get(), program, arguments, actions, environment, watch_ms);
    }
    const int fork_error = errno;
    // With our copy closed, the read also ends when the go-between dies before it reports.
    report.write_end = OwnedHandle();
    if (child < 0) return {.error = fork_error};

    OrphanStart outcome;
    ssize_t count = 0;
    do {
        count = read(report.read_end.get(), &outcome, sizeof outcome);
    } while (count < 0 && errno == EINTR);
    if (count != sizeof outcome) outcome = {.error = ECHILD};
    // Fails only when the host collects its children wholesale, which is as good.
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) continue;
    return outcome;
}

}  // namespace platform
