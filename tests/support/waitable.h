// What tests of the event loop need from the operating system.
#pragma once

#include <optional>

#include "platform/event_wait.h"

namespace test {

// An object that stays signalled until it is cleared.
class Waitable {
public:
    Waitable();
    Waitable(const Waitable&) = delete;
    Waitable& operator=(const Waitable&) = delete;
    ~Waitable();

    platform::WaitHandle handle() const { return handle_; }
    void signal();
    void clear();

private:
    platform::WaitHandle handle_ = platform::kNoWaitHandle;
};

// Sends a message to each event loop's window in this process, which crashes if the window's
// procedure has been unloaded. Gives their number; none where there are no windows.
std::optional<int> poke_socket_windows();

}  // namespace test
