#include "platform/socket_owner.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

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

// One row of a kernel table of TCP sockets: both ends, the state, the owner, and the inode of the
// socket that a process holds open.
struct TcpRow {
    Endpoint local;
    Endpoint remote;
    unsigned state = 0;
    unsigned long user = 0;
    unsigned long inode = 0;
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
// The fields of a row that parse_row keeps: both ends, the state, the owner and the inode.
constexpr int kRowFields = 7;
// The kernel's numbers of the states that tell who holds a socket of inode 0.
constexpr unsigned kEstablished = 0x01;
constexpr unsigned kListening = 0x0A;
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
    // slot: local remote state tx:rx timer:when retransmits uid timeouts inode
    const int fields = std::sscanf(
        line, " %*u: %511[0-9A-Fa-f]:%X %511[0-9A-Fa-f]:%X %X %*X:%*X %*X:%*X %*X %lu %*d %lu",
        local, &row.local.port, remote, &row.remote.port, &row.state, &row.user, &row.inode);
    if (fields != kRowFields) return std::nullopt;
    const std::optional<Address> localHost = parse_address(local);
    const std::optional<Address> remoteHost = parse_address(remote);
    if (!localHost || !remoteHost) return std::nullopt;
    row.local.host = *localHost;
    row.remote.host = *remoteHost;
    return row;
}

void read_rows(FILE* table, std::vector<TcpRow>& rows) {
    char line[kLongestRow];
    while (std::fgets(line, sizeof line, table)) {
        if (std::optional<TcpRow> row = parse_row(line)) rows.push_back(*row);
    }
}

// How surely a listener bound to `listening` took a connection to `host`, an IPv4 address, as the
// kernel chooses: one bound to that very address first, then one bound to every IPv4 address, and
// last one bound to every IPv6 address, which may be one that takes IPv6 alone. 0 for none.
int rank_of_listener(const Address& listening, const Address& host) {
    if (listening == host) return 3;
    if (listening == mapped(0)) return 2;
    return listening == Address{} ? 1 : 0;
}

// The owner of the peer's end of the connection, from the row that names that end first and the
// own end second. A socket that no process holds has inode 0. One that its server has yet to
// accept is the listener's that took it, whose owner the kernel shows for it, or root; one that is
// closing after its process let go, whoever made it, shows root, and is nobody's.
std::optional<unsigned long> find_owner(const std::vector<TcpRow>& rows, const Endpoint& peer,
                                        const Endpoint& own) {
    const auto connection = std::find_if(rows.begin(), rows.end(), [&](const TcpRow& row) {
        return row.local == peer && row.remote == own;
    });
    if (connection == rows.end()) return std::nullopt;
    if (connection->inode != 0) return connection->user;
    if (connection->state != kEstablished) return std::nullopt;
    const TcpRow* listener = nullptr;
    int best = 0;
    for (const TcpRow& row : rows) {
        if (row.state != kListening || row.inode == 0 || row.local.port != peer.port) continue;
        if (const int rank = rank_of_listener(row.local.host, peer.host); rank > best) {
            best = rank;
            listener = &row;
        }
    }
    if (!listener) return std::nullopt;
    return listener->user;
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

    // Both tables at once: a listener on [::] is listed over IPv6, its IPv4 clients' connections
    // over IPv4 or IPv6.
    bool unreadable = false;
    std::vector<TcpRow> rows;
    for (const Table& each : kTables) {
        FILE* table = std::fopen(each.path, "re");
        if (!table) {
            unreadable |= !(each.mayBeMissing && errno == ENOENT);
            continue;
        }
        read_rows(table, rows);
        std::fclose(table);
    }
    if (const std::optional<unsigned long> owner = find_owner(rows, peerEnd, ownEnd)) {
        return *owner == geteuid() ? PeerOwner::ThisUser : PeerOwner::Stranger;
    }
    if (!is_own_address(peer->host)) return PeerOwner::Elsewhere;
    return unreadable ? PeerOwner::Unknown : PeerOwner::Stranger;
}

}  // namespace platform
