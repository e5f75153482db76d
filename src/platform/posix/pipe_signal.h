// Writing into a pipe whose reader has gone, without the signal that would end the host.
#pragma once

#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <ctime>

namespace platform {

// Holds SIGPIPE back on this thread, and discards one that is raised meanwhile. Leaves errno as
// the write left it.
class SuppressedPipeSignal {
public:
    SuppressedPipeSignal() {
        sigemptyset(&signal_);
        sigaddset(&signal_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &signal_, &old_mask_);
        sigset_t pending;
        was_pending_ = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
    }
    SuppressedPipeSignal(const SuppressedPipeSignal&) = delete;
    SuppressedPipeSignal& operator=(const SuppressedPipeSignal&) = delete;

    ~SuppressedPipeSignal() {
        const int error = errno;
        const timespec at_once{};
        if (!was_pending_) sigtimedwait(&signal_, nullptr, &at_once);
        pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
        errno = error;
    }

private:
    sigset_t signal_{};
    sigset_t old_mask_{};
    bool was_pending_ = false;
};

}  // namespace platform
