// Waiting for children, terminating them and collecting them. An ended child is not collected until
// it is released, so that its id cannot pass to another process while it still names the child.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/posix/wait_slices.h"
#include "platform/process.h"

namespace platform {
namespace {

constexpr int32_t kSignalledStatus = 128;

constinit std::vector<Child> terminated;
constinit std::vector<Child> released_while_running;

// None when the child cannot be waited for. si_pid is 0 while it runs.
std::optional<siginfo_t> end_of(Child child, int options) {
    if (child <= 0) return std::nullopt;
    siginfo_t end{};
    while (waitid(P_PID, static_cast<id_t>(child), &end, WEXITED | WNOWAIT | options) != 0) {
        if (errno != EINTR) return std::nullopt;
    }
    return end;
}

}  // namespace

std::optional<int32_t> wait_for_child(Child child) {
    const std::optional<siginfo_t> end = end_of(child, 0);
    if (!end) return std::nullopt;
    if (end->si_code == CLD_EXITED) return end->si_status;
    if (end->si_status == SIGKILL && std::ranges::count(terminated, child) > 0) return 0;
    return kSignalledStatus + end->si_status;
}

void release_child(Child child) {
    std::erase(terminated, child);
    if (child > 0) released_while_running.push_back(child);
    std::erase_if(released_while_running,
                  [](Child c) { return waitpid(c, nullptr, WNOHANG) != 0; });
}

bool child_has_ended(Child child) {
    const std::optional<siginfo_t> end = end_of(child, WNOHANG);
    return !end || end->si_pid != 0;
}

int32_t wait_for_children(std::span<const Child> children, bool all, int32_t timeout_ms) {
    if (children.empty()) return kWaitFailed;
    auto ended = children.end();
    const bool in_time = wait_in_slices(timeout_ms, [&](int slice_ms) {
        ended = std::ranges::find_if(children, child_has_ended);
        if (all ? std::ranges::all_of(children, child_has_ended) : ended != children.end()) {
            return true;
        }
        poll(nullptr, 0, slice_ms);
        return false;
    });
    if (!in_time) return kWaitTimedOut;
    if (all) ended = children.begin();
    return end_of(*ended, WNOHANG) ? static_cast<int32_t>(ended - children.begin()) : kWaitFailed;
}

bool terminate_child(Child child) {
    if (child_has_ended(child) || kill(child, SIGKILL) != 0) return false;
    terminated.push_back(child);
    return true;
}

uint32_t child_process_id(Child child) {
    return std::max(child, 0);
}

}  // namespace platform
