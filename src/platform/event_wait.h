// One wait for sockets, waitable objects and window messages together.
//
// On Windows, sockets take part by posting messages to a window. Linux has no windows: there the
// sockets are polled, a waitable object is a descriptor that becomes readable, and the operations
// on windows do nothing. Nor do they anywhere when given kNoWindow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/socket.h"

namespace platform {

using WaitHandle = uintptr_t;
inline constexpr WaitHandle kNoWaitHandle = 0xFFFFFFFF;

using Window = uintptr_t;
inline constexpr Window kNoWindow = 0xFFFFFFFF;

enum class WindowMessage : uint32_t {
    Timer = 0x113,
    DdeInitiate = 0x3E0,
    SocketEvent = 0x400,
    ForeignSocketEvent = 0x8000,  // for a window that belongs to someone else
};

// A hidden window, or kNoWindow. Nothing in it points into this library, so it does no harm if
// the library is unloaded first, and every copy of the library can have its own.
Window create_socket_window();
void destroy_socket_window(Window window);

// Makes the socket non-blocking and has its events posted to the window; wanting nothing ends that.
void post_socket_events(const SocketWatch& watch, Window window, WindowMessage message);

void discard_window_messages(Window window, WindowMessage message);
void dispatch_window_messages(Window window, WindowMessage message);

struct WaitOutcome {
    enum class Cause { Failed, TimedOut, Object, Message, Interrupted };

    Cause cause = Cause::TimedOut;
    size_t handle_index = 0;
    std::string failure = {};
};

// A negative time-out means no limit. A socket's event ends the wait as a message. Where that
// takes a window and there is none, the wait times out early, for the caller to look for itself.
WaitOutcome wait_for_events(std::span<const WaitHandle> handles,
                            std::span<const SocketWatch> sockets, Window window,
                            int32_t timeout_ms);

// Lets completion routines, or signal handlers, run. It may return before one has.
void wait_alertably();

void yield_processor();

}  // namespace platform
