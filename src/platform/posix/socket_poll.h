// A socket watch in the form that poll takes.
#pragma once

#include <poll.h>

#include "platform/socket.h"

namespace platform {

inline pollfd poll_request(const SocketWatch& watch) {
    const int events = (watch.wanted & kSocketReadable ? POLLIN : 0) |
                       (watch.wanted & kSocketWritable ? POLLOUT : 0) |
                       (watch.wanted & kSocketException ? POLLPRI : 0);
    return {.fd = events != 0 ? watch.socket : -1, .events = static_cast<int16_t>(events)};
}

}  // namespace platform
