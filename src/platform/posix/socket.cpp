#include "platform/socket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <limits>
#include <utility>
#include <vector>

#include "platform/posix/socket_poll.h"

namespace platform {
namespace {

constexpr std::pair<int, SocketError> kErrors[] = {
    {EINTR, SocketError::Interrupted},
    {EACCES, SocketError::AccessDenied},
    {EFAULT, SocketError::BadAddress},
    {EINVAL, SocketError::InvalidArgument},
    {EAGAIN, SocketError::WouldBlock},
    {EINPROGRESS, SocketError::InProgress},
    {ENOTSOCK, SocketError::NotASocket},
    {EBADF, SocketError::NotASocket},
    {EMSGSIZE, SocketError::MessageTooLong},
    {EOPNOTSUPP, SocketError::NotSupported},
    {EADDRINUSE, SocketError::AddressInUse},
    {ENETDOWN, SocketError::NetworkDown},
    {ENETRESET, SocketError::NetworkReset},
    {ECONNABORTED, SocketError::ConnectionAborted},
    {ECONNRESET, SocketError::ConnectionReset},
    {ENOBUFS, SocketError::NoBufferSpace},
    {ENOTCONN, SocketError::NotConnected},
    {EPIPE, SocketError::ShutDown},
    {ETIMEDOUT, SocketError::TimedOut},
    {ECONNREFUSED, SocketError::ConnectionRefused},
    {EHOSTUNREACH, SocketError::HostUnreachable},
};

// The host's signal handlers are no reason for a call to fail.
template <class Call>
auto uninterrupted(Call call) {
    for (;;) {
        const auto result = call();
        if (result >= 0 || errno != EINTR) return result;
    }
}

bool with_address(int (*call)(int, const sockaddr*, socklen_t), Socket socket,
                  SocketAddress address) {
    const sockaddr_in native{
        .sin_family = AF_INET, .sin_port = htons(address.port), .sin_addr = {htonl(address.host)}};
    return uninterrupted([&] {
               return call(socket, reinterpret_cast<const sockaddr*>(&native), sizeof native);
           }) == 0;
}

std::optional<SocketAddress> ask_address(int (*call)(int, sockaddr*, socklen_t*), Socket socket) {
    sockaddr_in native{};
    socklen_t size = sizeof native;
    if (call(socket, reinterpret_cast<sockaddr*>(&native), &size) != 0) return std::nullopt;
    return SocketAddress{ntohl(native.sin_addr.s_addr), ntohs(native.sin_port)};
}

uint32_t ready_conditions(const pollfd& result) {
    const int broken = result.revents & (POLLHUP | POLLERR);
    return (broken || (result.revents & POLLIN) ? kSocketReadable : 0) |
           (broken || (result.revents & POLLOUT) ? kSocketWritable : 0) |
           (result.revents & POLLPRI ? kSocketException : 0);
}

}  // namespace

SocketError last_socket_error() {
    for (const auto& [number, error] : kErrors) {
        if (number == errno) return error;
    }
    return static_cast<SocketError>(errno);
}

std::optional<uint32_t> resolve_ipv4_host(const char* name) {
    const addrinfo hints{.ai_family = AF_INET, .ai_socktype = SOCK_STREAM};
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0) return std::nullopt;
    const uint32_t host = ntohl(reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
    freeaddrinfo(found);
    return host;
}

Socket create_socket() {
    return socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
}

Socket accept_socket(Socket listener) {
    return uninterrupted([&] { return accept4(listener, nullptr, nullptr, SOCK_CLOEXEC); });
}

bool connect_socket(Socket socket, SocketAddress address) {
    return with_address(connect, socket, address);
}

bool bind_socket(Socket socket, SocketAddress address) {
    return with_address(bind, socket, address);
}

bool listen_on_socket(Socket socket, int backlog) {
    return listen(socket, backlog) == 0;
}

bool shut_down_socket(Socket socket) {
    return shutdown(socket, SHUT_RDWR) == 0;
}

bool close_socket(Socket socket) {
    return close(socket) == 0;
}

void set_socket_blocking(Socket socket, bool blocking) {
    int non_blocking = blocking ? 0 : 1;
    ioctl(socket, FIONBIO, &non_blocking);
}

void set_reuse_address_and_no_delay(Socket socket) {
    const int on = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

std::optional<SocketAddress> local_socket_address(Socket socket) {
    return ask_address(getsockname, socket);
}

std::optional<SocketAddress> peer_socket_address(Socket socket) {
    return ask_address(getpeername, socket);
}

int64_t send_to_socket(Socket socket, const char* bytes, size_t size) {
    return uninterrupted([&] { return send(socket, bytes, size, MSG_NOSIGNAL); });
}

int64_t receive_from_socket(Socket socket, char* bytes, size_t size) {
    return uninterrupted([&] { return recv(socket, bytes, size, 0); });
}

int wait_for_sockets(std::span<SocketWatch> watches,
                     std::optional<std::chrono::microseconds> timeout) {
    std::vector<pollfd> polls;
    for (SocketWatch& watch : watches) {
        watch.ready = 0;
        polls.push_back(poll_request(watch));
    }
    // A time below zero is none, where poll would wait without limit.
    const int64_t limit_ms =
        timeout
            ? std::clamp<int64_t>(std::chrono::ceil<std::chrono::milliseconds>(*timeout).count(), 0,
                                  std::numeric_limits<int>::max())
            : -1;
    if (poll(polls.data(), polls.size(), static_cast<int>(limit_ms)) < 0) return -1;

    int conditions = 0;
    for (size_t i = 0; i < polls.size(); ++i) {
        if (polls[i].revents & POLLNVAL) {
            errno = EBADF;
            return -1;
        }
        watches[i].ready = ready_conditions(polls[i]) & watches[i].wanted;
        conditions += std::popcount(watches[i].ready);
    }
    return conditions;
}

}  // namespace platform
