/*
 * Connects to a Unix socket, writes whole strings to it and hands received bytes back one at a
 * time. Reads drain a buffer that is refilled from the socket only once it is used up. A read that
 * times out gives -1, while a closed peer throws.
 */
#include "socket_stream.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace test::qemu {
namespace {

int milliseconds_until(Clock::time_point deadline) {
    // Rounds up, so 0.3 ms left waits 1 ms instead of timing out early; a past deadline gives 0,
    // which polls without blocking.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

}  // namespace

SocketStream::SocketStream(const std::string& path, Clock::time_point deadline) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) throw std::runtime_error("socket path too long");
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    for (;;) {
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ == -1) throw std::runtime_error("no socket");
        if (connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return;
        // Each attempt takes a new socket, and a throwing constructor runs no destructor, so the
        // descriptor is closed here.
        close(fd_);
        fd_ = -1;
        if (Clock::now() >= deadline) throw std::runtime_error("nothing listens at " + path);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

SocketStream::~SocketStream() {
    if (fd_ != -1) close(fd_);
}

void SocketStream::send(std::string_view bytes) {
    while (!bytes.empty()) {
        // Without MSG_NOSIGNAL, a closed peer would raise SIGPIPE and end the test process.
        const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) throw std::runtime_error("the emulator closed its socket");
        bytes.remove_prefix(static_cast<size_t>(sent));
    }
}

int SocketStream::next(Clock::time_point deadline) {
    while (position_ == buffer_.size()) {
        pollfd ready{fd_, POLLIN, 0};
        const int polled = poll(&ready, 1, milliseconds_until(deadline));
        if (polled < 0 && errno == EINTR) continue;
        if (polled == 0) return -1;
        char chunk[64 * 1024];
        const ssize_t got = recv(fd_, chunk, sizeof chunk, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) throw std::runtime_error("the emulator closed its socket");
        buffer_.assign(chunk, static_cast<size_t>(got));
        position_ = 0;
    }
    // The cast keeps byte 0xFF as 255, distinct from the -1 of a timeout.
    return static_cast<unsigned char>(buffer_[position_++]);
}

}  // namespace test::qemu
