#include "platform/socket.h"

#include <winsock2.h>

#include <algorithm>
#include <limits>
#include <vector>

namespace platform {
namespace {

// Socket handles fit into 32 bits; kNoSocket widens to INVALID_SOCKET.
SOCKET native(Socket socket) {
    return static_cast<SOCKET>(socket);
}

Socket not_inherited(SOCKET socket) {
    if (socket == INVALID_SOCKET) return kNoSocket;
    SetHandleInformation(reinterpret_cast<HANDLE>(socket), HANDLE_FLAG_INHERIT, 0);
    return static_cast<Socket>(socket);
}

bool with_address(decltype(bind)* call, Socket socket, SocketAddress address) {
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_port = htons(address.port);
    in.sin_addr.s_addr = htonl(address.host);
    return call(native(socket), reinterpret_cast<const sockaddr*>(&in), sizeof in) == 0;
}

std::optional<SocketAddress> ask_address(decltype(getsockname)* call, Socket socket) {
    sockaddr_in in{};
    int size = sizeof in;
    if (call(native(socket), reinterpret_cast<sockaddr*>(&in), &size) != 0) return std::nullopt;
    return SocketAddress{ntohl(in.sin_addr.s_addr), ntohs(in.sin_port)};
}

int transfer_size(size_t size) {
    return static_cast<int>(std::min<size_t>(size, std::numeric_limits<int>::max()));
}

// An fd_set of any length: a count, and the handles from the next handle-sized cell on.
class SocketSet {
public:
    SocketSet(std::span<const SocketWatch> watches, uint32_t condition) : condition_(condition) {
        for (const SocketWatch& watch : watches) {
            if (watch.wanted & condition) cells_.push_back(native(watch.socket));
        }
        cells_[0] = cells_.size() - 1;
    }

    fd_set* forSelect() {
        return cells_[0] != 0 ? reinterpret_cast<fd_set*>(cells_.data()) : nullptr;
    }

    void reportTo(std::span<SocketWatch> watches) {
        const std::span<SOCKET> ready = std::span(cells_).subspan(1, cells_[0]);
        std::ranges::sort(ready);
        for (SocketWatch& watch : watches) {
            if (std::ranges::binary_search(ready, native(watch.socket))) {
                watch.ready |= watch.wanted & condition_;
            }
        }
    }

private:
    static_assert(offsetof(fd_set, fd_array) == sizeof(SOCKET));

    uint32_t condition_ = 0;
    std::vector<SOCKET> cells_ = {0};
};

}  // namespace

SocketError last_socket_error() {
    return static_cast<SocketError>(WSAGetLastError());
}

std::optional<uint32_t> resolve_ipv4_host(const char* name) {
    const uint32_t dotted = inet_addr(name);
    if (dotted != INADDR_NONE) return ntohl(dotted);
    const hostent* found = gethostbyname(name);
    if (!found || !found->h_addr_list[0]) return std::nullopt;
    return ntohl(reinterpret_cast<const in_addr*>(found->h_addr_list[0])->s_addr);
}

Socket create_socket() {
    return not_inherited(socket(AF_INET, SOCK_STREAM, 0));
}

Socket accept_socket(Socket listener) {
    return not_inherited(accept(native(listener), nullptr, nullptr));
}

bool connect_socket(Socket socket, SocketAddress address) {
    return with_address(connect, socket, address);
}

bool bind_socket(Socket socket, SocketAddress address) {
    return with_address(bind, socket, address);
}

bool listen_on_socket(Socket socket, int backlog) {
    return listen(native(socket), backlog) == 0;
}

bool shut_down_socket(Socket socket) {
    return shutdown(native(socket), SD_BOTH) == 0;
}

bool close_socket(Socket socket) {
    return closesocket(native(socket)) == 0;
}

void set_socket_blocking(Socket socket, bool blocking) {
    u_long non_blocking = blocking ? 0 : 1;
    ioctlsocket(native(socket), FIONBIO, &non_blocking);
}

void set_reuse_address_and_no_delay(Socket socket) {
    const BOOL on = TRUE;
    const char* value = reinterpret_cast<const char*>(&on);
    setsockopt(native(socket), SOL_SOCKET, SO_REUSEADDR, value, sizeof on);
    setsockopt(native(socket), IPPROTO_TCP, TCP_NODELAY, value, sizeof on);
}

std::optional<SocketAddress> local_socket_address(Socket socket) {
    return ask_address(getsockname, socket);
}

std::optional<SocketAddress> peer_socket_address(Socket socket) {
    return ask_address(getpeername, socket);
}

int64_t send_to_socket(Socket socket, const char* bytes, size_t size) {
    return send(native(socket), bytes, transfer_size(size), 0);
}

int64_t receive_from_socket(Socket socket, char* bytes, size_t size) {
    return recv(native(socket), bytes, transfer_size(size), 0);
}

int wait_for_sockets(std::span<SocketWatch> watches,
                     std::optional<std::chrono::microseconds> timeout) {
    for (SocketWatch& watch : watches) watch.ready = 0;
    SocketSet read(watches, kSocketReadable);
    SocketSet write(watches, kSocketWritable);
    SocketSet exception(watches, kSocketException);

    // A time below zero is none, which the system would refuse.
    timeval limit{};
    if (timeout) {
        const int64_t microseconds = std::clamp<int64_t>(
            timeout->count(), 0, int64_t{std::numeric_limits<int32_t>::max()} * std::micro::den);
        limit.tv_sec = static_cast<int32_t>(microseconds / std::micro::den);
        limit.tv_usec = static_cast<int32_t>(microseconds % std::micro::den);
    }
    const int conditions = select(0, read.forSelect(), write.forSelect(), exception.forSelect(),
                                  timeout ? &limit : nullptr);
    if (conditions > 0) {
        for (SocketSet* set : {&read, &write, &exception}) set->reportTo(watches);
    }
    return conditions;
}

}  // namespace platform
