/*
 * Waits for handles and sockets together with one poll. Sockets need no window here, so the window
 * functions do nothing and a ready socket is reported straight from the wait as a message.
 */
#include "platform/event_wait.h"

#include <sched.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/posix/socket_poll.h"

namespace platform {
namespace {

constexpr Window kImaginaryWindow = 1;
// Bounded, because a signal may have come just before the wait.
constexpr int kAlertableWaitMs = 10;

}  // namespace

Window create_socket_window() {
    return kImaginaryWindow;
}

void destroy_socket_window(Window /*window*/) {}
void post_socket_events(const SocketWatch& /*watch*/, Window /*window*/,
                        WindowMessage /*message*/) {}
void discard_window_messages(Window /*window*/, WindowMessage /*message*/) {}
void dispatch_window_messages(Window /*window*/, WindowMessage /*message*/) {}

WaitOutcome wait_for_events(std::span<const WaitHandle> handles,
                            std::span<const SocketWatch> sockets, Window /*window*/,
                            int32_t timeout_ms) {
    using Cause = WaitOutcome::Cause;
    std::vector<pollfd> polls;
    // Handles go first, so that an index into polls is also the index into handles.
    for (const WaitHandle handle : handles) polls.push_back({static_cast<int>(handle), POLLIN});
    for (const SocketWatch& watch : sockets) polls.push_back(poll_request(watch));

    // A negative timeout waits without limit.
    const int ready = poll(polls.data(), polls.size(), timeout_ms);
    if (ready == 0) return {Cause::TimedOut};
    if (ready < 0 && errno == EINTR) return {Cause::Interrupted};
    if (ready < 0) return {.cause = Cause::Failed, .failure = std::strerror(errno)};

    for (size_t i = 0; i < handles.size(); ++i) {
        // poll reports a closed descriptor as ready instead of failing, so it is checked before
        // the handle counts as signalled.
        if (polls[i].revents & POLLNVAL) {
            return {.cause = Cause::Failed, .failure = std::strerror(EBADF)};
        }
        // Any event counts, a hang-up or error too. The lowest ready handle wins, and handles go
        // before sockets.
        if (polls[i].revents != 0) return {Cause::Object, i};
    }
    // Something was ready and no handle was, so it is a socket; the caller has to find out which.
    return {Cause::Message};
}

void wait_alertably() {
    // With no descriptors poll only sleeps, and a signal ends it early.
    poll(nullptr, 0, kAlertableWaitMs);
}

void yield_processor() {
    sched_yield();
}

}  // namespace platform
