// IPv4 TCP sockets. No call raises a signal, and no socket is inherited by a child.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace platform {

using Socket = int32_t;
inline constexpr Socket kNoSocket = -1;

// Numbered as Windows numbers them. A failure without a name here keeps the system's own number.
enum class SocketError : int32_t {
    Interrupted = 10004,
    AccessDenied = 10013,
    BadAddress = 10014,
    InvalidArgument = 10022,
    WouldBlock = 10035,
    InProgress = 10036,
    NotASocket = 10038,
    MessageTooLong = 10040,
    NotSupported = 10045,
    AddressInUse = 10048,
    NetworkDown = 10050,
    NetworkReset = 10052,
    ConnectionAborted = 10053,
    ConnectionReset = 10054,
    NoBufferSpace = 10055,
    NotConnected = 10057,
    ShutDown = 10058,
    TimedOut = 10060,
    ConnectionRefused = 10061,
    HostUnreachable = 10065,
    NotStarted = 10093,
};

// Why the last call of this header failed.
SocketError last_socket_error();

// Both parts in the processor's byte order.
struct SocketAddress {
    uint32_t host = 0;
    uint16_t port = 0;
};

inline constexpr uint32_t kAnyHost = 0;
inline constexpr uint32_t kLoopbackHost = 0x7F000001;

// A dotted address, or else the first address of a name.
std::optional<uint32_t> resolve_ipv4_host(const char* name);

// kNoSocket on failure.
Socket create_socket();
Socket accept_socket(Socket listener);

bool connect_socket(Socket socket, SocketAddress address);
bool bind_socket(Socket socket, SocketAddress address);
bool listen_on_socket(Socket socket, int backlog);
bool shut_down_socket(Socket socket);
bool close_socket(Socket socket);

void set_socket_blocking(Socket socket, bool blocking);
void set_reuse_address_and_no_delay(Socket socket);

std::optional<SocketAddress> local_socket_address(Socket socket);
std::optional<SocketAddress> peer_socket_address(Socket socket);

// The number of bytes moved, 0 when the peer has closed, or -1.
int64_t send_to_socket(Socket socket, const char* bytes, size_t size);
int64_t receive_from_socket(Socket socket, char* bytes, size_t size);

inline constexpr uint32_t kSocketReadable = 1;
inline constexpr uint32_t kSocketWritable = 2;
inline constexpr uint32_t kSocketException = 4;

struct SocketWatch {
    Socket socket = kNoSocket;
    uint32_t wanted = 0;
    uint32_t ready = 0;
};

// Fills in `ready` for any number of sockets, of which at least one must want something. Gives the
// number of conditions that hold, 0 when the time ran out, or -1. No time-out means no limit.
int wait_for_sockets(std::span<SocketWatch> watches,
                     std::optional<std::chrono::microseconds> timeout);

}  // namespace platform
