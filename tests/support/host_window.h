// What a host with a user interface does to the event loop. All of it is idle where there are no
// windows.
#pragma once

#include <vector>

#include "platform/event_wait.h"

namespace test {

// A window of the host's own.
class HostWindow {
public:
    HostWindow();
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;
    ~HostWindow();

    platform::Window handle() const { return handle_; }
    void post(platform::WindowMessage message);
    // Removes such a message from the queue; false when none is there.
    bool take(platform::WindowMessage message);

    // The timer and DDE messages that have reached the window's procedure.
    std::vector<platform::WindowMessage> dispatched;

private:
    platform::Window handle_ = platform::kNoWindow;
};

// While it lives, the calling thread can create no window.
class WindowRefusal {
public:
    WindowRefusal();
    WindowRefusal(const WindowRefusal&) = delete;
    WindowRefusal& operator=(const WindowRefusal&) = delete;
    ~WindowRefusal();

private:
    [[maybe_unused]] void* hook_ = nullptr;
};

}  // namespace test
