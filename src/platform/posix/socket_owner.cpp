#include "platform/socket_owner.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <optional>

namespace platform {
namespace {

// One row of the kernel's table of TCP sockets over IPv4: the addresses as the kernel keeps
// them, in network byte order, the ports in the processor's, and the owner.
struct TcpRow {
    uint32_t localHost = 0;
    uint32_t localPort = 0;
    uint32_t remoteHost = 0;
    uint32_t remotePort = 0;
    unsigned long user = 0;
};

// The fields of a row that parse_row keeps: the slot, both ends, the state and the owner.
constexpr int kRowFields = 7;
// Far more than a row of the table holds.
constexpr size_t kLongestRow = 512;

std::optional<TcpRow> parse_row(const char* line) {
    TcpRow row;
    unsigned slot = 0;
    unsigned state = 0;
    // slot: local remote state tx:rx timer:when retransmits uid
    const int fields =
        std::sscanf(line, " %u: %X:%X %X:%X %X %*X:%*X %*X:%*X %*X %lu", &slot, &row.localHost,
                    &row.localPort, &row.remoteHost, &row.remotePort, &state, &row.user);
    if (fields != kRowFields) return std::nullopt;
    return row;
}

}  // namespace

bool peer_is_this_user(Socket socket) {
    const std::optional<SocketAddress> own = local_socket_address(socket);
    const std::optional<SocketAddress> peer = peer_socket_address(socket);
    if (!own || !peer) return false;
    FILE* table = std::fopen("/proc/net/tcp", "re");
    if (!table) return true;
    // The peer's row is the one that names its end first.
    std::optional<unsigned long> owner;
    char line[kLongestRow];
    while (!owner && std::fgets(line, sizeof line, table)) {
        const std::optional<TcpRow> row = parse_row(line);
        if (row && row->localHost == htonl(peer->host) && row->localPort == peer->port &&
            row->remoteHost == htonl(own->host) && row->remotePort == own->port) {
            owner = row->user;
        }
    }
    std::fclose(table);
    return owner && *owner == geteuid();
}

}  // namespace platform
