// A byte stream over a local socket, with a time limit on every wait, so that an emulator that
// stops answering fails the test instead of holding it.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace test::qemu {

using Clock = std::chrono::steady_clock;

class SocketStream {
public:
    // Connects to the socket at `path`, retrying while it does not accept yet. Throws
    // std::runtime_error when it still does not at `deadline`.
    SocketStream(const std::string& path, Clock::time_point deadline);
    SocketStream(const SocketStream&) = delete;
    SocketStream& operator=(const SocketStream&) = delete;
    ~SocketStream();

    // Throw std::runtime_error when the peer is gone.
    void send(std::string_view bytes);
    // The next byte, or none when nothing came before `deadline`.
    int next(Clock::time_point deadline);

private:
    int fd_ = -1;
    std::string buffer_;
    size_t position_ = 0;
};

}  // namespace test::qemu
