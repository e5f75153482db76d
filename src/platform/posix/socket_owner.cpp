#include "platform/socket_owner.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <string_view>

namespace platform {
namespace {

// An address as the kernel keeps an IPv6 one, word by word; IPv4 takes its mapped form
// ::ffff:a.b.c.d, under which a socket on [::] meets an IPv4 peer.
using Address = std::array<uint32_t, 4>;

struct Endpoint {
    Address host{};
    uint32_t port = 0;

    bool operator==(const Endpoint&) const = default;
};

// One row of a kernel table of TCP sockets: both ends, and the owner.
struct TcpRow {
    Endpoint local;
    Endpoint remote;
    unsigned long user = 0;
};

// The kernel's tables of TCP sockets over IPv4 and over IPv6. A kernel without IPv6 has no
// second table, and then no socket that it would list.
struct Table {
    const char* path = nullptr;
    bool mayBeMissing = false;
};
constexpr Table kTables[] = {{"/proc/net/tcp", false}, {"/proc/net/tcp6", true}};

constexpr uint32_t kMappedMark = 0xFFFF;
constexpr size_t kWordDigits = 8;
constexpr int kHexBase = 16;
// The fields of a row that parse_row keeps: both ends and the owner.
constexpr int kRowFields = 5;
// Far more than a row of either table holds.
constexpr size_t kLongestRow = 512;

constexpr uint32_t kLoopbackNetwork = 0x7F000000;
constexpr uint32_t kLoopbackMask = 0xFF000000;

Address mapped(uint32_t host) {
    return {0, 0, htonl(kMappedMark), htonl(host)};
}

// The kernel writes each word of an address as it holds it, in hexadecimal: one word for IPv4,
// four for IPv6.
std::optional<Address> parse_address(std::string_view digits) {
    Address address = mapped(0);
    const size_t words = digits.size() / kWordDigits;
    if (digits.size() % kWordDigits != 0 || (words != 1 && words != address.size())) {
        return std::nullopt;
    }
    for (size_t index = 0; index < words; ++index) {
        const char* first = digits.data() + index * kWordDigits;
        uint32_t& word = address[address.size() - words + index];
        const auto [end, error] = std::from_chars(first, first + kWordDigits, word, kHexBase);
        if (error != std::errc() || end != first + kWordDigits) return std::nullopt;
    }
    return address;
}

std::optional<TcpRow> parse_row(const char* line) {
    char local[kLongestRow] = {};
    char remote[kLongestRow] = {};
    TcpRow row;
    // slot: local remote state tx:rx timer:when retransmits uid
    const int fields =
        std::sscanf(line, " %*u: %511[0-9A-Fa-f]:%X %511[0-9A-Fa-f]:%X %*X %*X:%*X %*X:%*X %*X %lu",
                    local, &row.local.port, remote, &row.remote.port, &row.user);
    if (fields != kRowFields) return std::nullopt;
    const std::optional<Address> localHost = parse_address(local);
    const std::optional<Address> remoteHost = parse_address(remote);
    if (!localHost || !remoteHost) return std::nullopt;
    row.local.host = *localHost;
    row.remote.host = *remoteHost;
    return row;
}

// The owner of the row that names the peer's end first, and the own end second.
std::optional<unsigned long> find_owner(FILE* table, const Endpoint& peer, const Endpoint& own) {
    char line[kLongestRow];
    while (std::fgets(line, sizeof line, table)) {
        const std::optional<TcpRow> row = parse_row(line);
        if (row && row->local == peer && row->remote == own) return row->user;
    }
    return std::nullopt;
}

// Any address of the loopback network, and any that an interface of this machine has. A machine
// whose interfaces cannot be listed counts every address as its own.
bool is_own_address(uint32_t host) {
    if ((host & kLoopbackMask) == kLoopbackNetwork) return true;
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0) return true;
    bool own = false;
    for (const ifaddrs* each = interfaces; each && !own; each = each->ifa_next) {
        if (!each->ifa_addr || each->ifa_addr->sa_family != AF_INET) continue;
        own = ntohl(reinterpret_cast<const sockaddr_in*>(each->ifa_addr)->sin_addr.s_addr) == host;
    }
    freeifaddrs(interfaces);
    return own;
}

}  // namespace

PeerOwner peer_owner(Socket socket) {
    const std::optional<SocketAddress> own = local_socket_address(socket);
    const std::optional<SocketAddress> peer = peer_socket_address(socket);
    if (!own || !peer) return PeerOwner::Stranger;
    const Endpoint ownEnd{mapped(own->host), own->port};
    const Endpoint peerEnd{mapped(peer->host), peer->port};

    bool unreadable = false;
    for (const Table& each : kTables) {
        FILE* table = std::fopen(each.path, "re");
        if (!table) {
            unreadable |= !(each.mayBeMissing && errno == ENOENT);
            continue;
        }
        const std::optional<unsigned long> owner = find_owner(table, peerEnd, ownEnd);
        std::fclose(table);
        if (owner) return *owner == geteuid() ? PeerOwner::ThisUser : PeerOwner::Stranger;
    }
    if (!is_own_address(peer->host)) return PeerOwner::Elsewhere;
    return unreadable ? PeerOwner::Unknown : PeerOwner::Stranger;
}

}  // namespace platform
