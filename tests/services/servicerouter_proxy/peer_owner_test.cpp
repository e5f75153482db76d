// Whose the other end of a connection is, read from the kernel's tables of connections as kernels
// write them: rows that this test writes in place of the real tables, for a real connection.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <arpa/inet.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/socket.h"
#include "platform/socket_owner.h"
#include "support/file_faults.h"
#include "support/fresh_process.h"
#include "support/other_user.h"
#include "support/temp_dir.h"

namespace {

using platform::PeerOwner;

// The kernel's numbers of the states of a connection.
enum State : unsigned {
    kEstablished = 0x01,
    kFinWait1 = 0x04,
    kFinWait2 = 0x05,
    kTimeWait = 0x06,
    kClose = 0x07,
    kCloseWait = 0x08,
    kLastAck = 0x09,
    kListen = 0x0A,
    kClosing = 0x0B,
};

constexpr const char* kHeader =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout "
    "inode\n";

// One row as the kernel writes it, with each address word as it holds it. The timeout column
// holds a number that is nobody's user id, so that it is never read for one.
std::string row(int slot, const std::string& local, const std::string& remote, unsigned state,
                unsigned long user, unsigned long inode) {
    char text[512];
    std::snprintf(text, sizeof text,
                  "%4d: %s %s %02X 00000000:00000000 00:00000000 00000000 %5lu %8d %lu 1 "
                  "0000000000000000 20 4 30 10 -1\n",
                  slot, local.c_str(), remote.c_str(), state, user, 77, inode);
    return text;
}

std::string ipv4(platform::SocketAddress address) {
    char text[32];
    std::snprintf(text, sizeof text, "%08X:%04X", htonl(address.host), address.port);
    return text;
}

// The same end in the IPv6 table, in its mapped form ::ffff:a.b.c.d.
std::string ipv6(platform::SocketAddress address) {
    char text[64];
    std::snprintf(text, sizeof text, "0000000000000000%08X%08X:%04X", htonl(0xFFFF),
                  htonl(address.host), address.port);
    return text;
}

// Every address of IPv6, [::], where a listener may take IPv6 alone.
std::string every_ipv6_address(uint16_t port) {
    char text[64];
    std::snprintf(text, sizeof text, "%032X:%04X", 0, port);
    return text;
}

void write_table(const char* name, const std::string& rows) {
    test::write_file(std::string("/proc/self/net/") + name, kHeader + rows);
}

void judge_every_row() {
    const platform::Socket listener = platform::create_socket();
    ASSERT_TRUE(platform::bind_socket(listener, {platform::kLoopbackHost, 0}) &&
                platform::listen_on_socket(listener, 4));
    const platform::Socket client = platform::create_socket();
    ASSERT_TRUE(platform::connect_socket(client, *platform::local_socket_address(listener)));
    const platform::SocketAddress own = *platform::local_socket_address(client);
    const platform::SocketAddress peer = *platform::peer_socket_address(client);
    const platform::SocketAddress anywhere{platform::kAnyHost, peer.port};
    const platform::SocketAddress beside{0x7F000002, peer.port};
    test::hide_connection_tables();
    for (const uid_t us : {0u, test::kOtherUser}) {
        const unsigned long them = us == 0 ? test::kOtherUser : 4242;
        constexpr unsigned long kNobody = 0;  // what the kernel shows for nobody's socket
        ASSERT_EQ(seteuid(0), 0);
        const struct {
            const char* what;
            std::string tcp;
            std::string tcp6;
            PeerOwner owner;
        } cases[] = {
            {"held by us", row(0, ipv4(peer), ipv4(own), kEstablished, us, 900), "",
             PeerOwner::ThisUser},
            {"held by another user", row(0, ipv4(peer), ipv4(own), kEstablished, them, 900), "",
             PeerOwner::Stranger},
            {"held by us, over IPv6", "", row(0, ipv6(peer), ipv6(own), kEstablished, us, 900),
             PeerOwner::ThisUser},
            {"held by another user, over IPv6", "",
             row(0, ipv6(peer), ipv6(own), kEstablished, them, 900), PeerOwner::Stranger},
            {"not listed", row(0, ipv4(own), ipv4(peer), kEstablished, us, 900), "",
             PeerOwner::Stranger},
            {"not yet accepted by a listener of ours",
             row(0, ipv4(peer), ipv4({}), kListen, us, 800) +
                 row(1, ipv4(peer), ipv4(own), kEstablished, kNobody, 0),
             "", PeerOwner::ThisUser},
            {"not yet accepted by a listener of ours on every address",
             row(0, ipv4(anywhere), ipv4({}), kListen, us, 800) +
                 row(1, ipv4(peer), ipv4(own), kEstablished, kNobody, 0),
             "", PeerOwner::ThisUser},
            {"not yet accepted by a listener of ours on every address of IPv6",
             row(1, ipv4(peer), ipv4(own), kEstablished, kNobody, 0),
             row(0, every_ipv6_address(peer.port), every_ipv6_address(0), kListen, us, 800),
             PeerOwner::ThisUser},
            {"not yet accepted by another user's listener",
             row(0, ipv4(peer), ipv4({}), kListen, them, 800) +
                 row(1, ipv4(peer), ipv4(own), kEstablished, kNobody, 0),
             "", PeerOwner::Stranger},
            {"not yet accepted by another user's listener, ours listening beside it",
             row(0, ipv4(beside), ipv4({}), kListen, us, 700) +
                 row(1, ipv4(peer), ipv4({}), kListen, them, 800) +
                 row(2, ipv4(peer), ipv4(own), kEstablished, kNobody, 0),
             "", PeerOwner::Stranger},
            // The kernel gives a connection to a listener at its very address before one on
            // every address, and to one on every IPv4 address before one on [::].
            {"not yet accepted by another user's listener at its address, ours on [::] first", "",
             row(0, every_ipv6_address(peer.port), every_ipv6_address(0), kListen, us, 700) +
                 row(1, ipv6(peer), ipv6({}), kListen, them, 800) +
                 row(2, ipv6(peer), ipv6(own), kEstablished, kNobody, 0),
             PeerOwner::Stranger},
            {"not yet accepted by another user's listener on every IPv4 address, ours on [::] "
             "first",
             "",
             row(0, every_ipv6_address(peer.port), every_ipv6_address(0), kListen, us, 700) +
                 row(1, ipv6(anywhere), ipv6({}), kListen, them, 800) +
                 row(2, ipv6(peer), ipv6(own), kEstablished, kNobody, 0),
             PeerOwner::Stranger},
            {"not yet accepted by our listener at its address, another user's on [::] first",
             row(1, ipv4(peer), ipv4({}), kListen, us, 800) +
                 row(2, ipv4(peer), ipv4(own), kEstablished, kNobody, 0),
             row(0, every_ipv6_address(peer.port), every_ipv6_address(0), kListen, them, 700),
             PeerOwner::ThisUser},
            {"not yet accepted, of a listener that is gone",
             row(0, ipv4(peer), ipv4(own), kEstablished, kNobody, 0), "", PeerOwner::Stranger},
        };
        ASSERT_EQ(seteuid(us), 0);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (us == 0 ? ", as root" : ", as a user"));
            ASSERT_EQ(seteuid(0), 0);
            write_table("tcp", c.tcp);
            write_table("tcp6", c.tcp6);
            ASSERT_EQ(seteuid(us), 0);
            EXPECT_EQ(platform::peer_owner(client), c.owner);
        }
        // Whoever made it, a socket that its process let go is nobody's: closing, or
        // with its listener's row in view, in whatever state it is.
        for (const unsigned state :
             {kFinWait1, kFinWait2, kTimeWait, kClose, kCloseWait, kLastAck, kClosing}) {
            SCOPED_TRACE(state);
            for (const bool overIPv6 : {false, true}) {
                const auto end = overIPv6 ? ipv6 : ipv4;
                const std::string rows = row(0, end(peer), end({}), kListen, us, 800) +
                                         row(1, end(peer), end(own), state, kNobody, 0);
                ASSERT_EQ(seteuid(0), 0);
                write_table("tcp", overIPv6 ? "" : rows);
                write_table("tcp6", overIPv6 ? rows : "");
                ASSERT_EQ(seteuid(us), 0);
                EXPECT_EQ(platform::peer_owner(client), PeerOwner::Stranger) << overIPv6;
            }
        }
    }
    ASSERT_EQ(seteuid(0), 0);
}

// As root and as a user other than root, since a socket that no process holds shows root's id.
TEST(PeerOwner, IsTheOwnerOfThePeersRowOrOfTheListenerThatHasItYet) {
    if (!test::can_hide_system_files()) GTEST_SKIP() << "the system's tables cannot be hidden";
    EXPECT_EXIT((judge_every_row(), test::exit_with_test_result()),
                testing::ExitedWithCode(EXIT_SUCCESS), "");
}

}  // namespace
#endif
