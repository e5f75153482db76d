#include "support/other_user.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <thread>

#include "support/file_faults.h"

namespace test {
namespace {

constexpr int kBacklog = 4;
constexpr const char* kMappedLoopback = "::ffff:127.0.0.1";
constexpr uint32_t kLoopbackNetwork = 0x7F000000;
constexpr uint32_t kLoopbackMask = 0xFF000000;

void must(bool done, const char* what) {
    if (!done) throw std::runtime_error(what);
}

// Mounts that this process makes from now on are seen by nobody else.
void use_private_mounts() {
    static bool done = false;
    if (done) return;
    must(unshare(CLONE_NEWNS) == 0, "cannot have mounts of its own");
    must(mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0,
         "cannot keep its mounts to itself");
    done = true;
}

void write_over(const std::string& path, const std::string& content) {
    // In place, so that a file mounted elsewhere shows it there.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << content;
    must(static_cast<bool>(file.flush()), "cannot write a database");
}

}  // namespace

bool temporary_directory_is_shared() {
    return true;
}

platform::Socket socket_of_other_user() {
    // A socket belongs to whoever the process was when it was made.
    if (!can_act_for_other_user() || seteuid(kOtherUser) != 0) return platform::kNoSocket;
    const int made = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (seteuid(0) != 0) throw std::runtime_error("cannot become root again");
    return made < 0 ? platform::kNoSocket : made;
}

namespace {

platform::Socket listener_on_every_ipv6_address(uint16_t* port, int ipv6Only) {
    const int made = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (made < 0) return platform::kNoSocket;
    sockaddr_in6 address{.sin6_family = AF_INET6, .sin6_addr = in6addr_any};
    socklen_t size = sizeof address;
    auto* const generic = reinterpret_cast<sockaddr*>(&address);
    if (setsockopt(made, IPPROTO_IPV6, IPV6_V6ONLY, &ipv6Only, sizeof ipv6Only) != 0 ||
        bind(made, generic, sizeof address) != 0 || listen(made, kBacklog) != 0 ||
        getsockname(made, generic, &size) != 0) {
        close(made);
        return platform::kNoSocket;
    }
    *port = ntohs(address.sin6_port);
    return made;
}

}  // namespace

platform::Socket dual_stack_listener(uint16_t* port) {
    return listener_on_every_ipv6_address(port, 0);
}

platform::Socket ipv6_only_listener(uint16_t* port) {
    return listener_on_every_ipv6_address(port, 1);
}

platform::Socket mapped_loopback_client(uint16_t port) {
    const int made = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (made < 0) return platform::kNoSocket;
    sockaddr_in6 address{.sin6_family = AF_INET6, .sin6_port = htons(port)};
    if (inet_pton(AF_INET6, kMappedLoopback, &address.sin6_addr) != 1 ||
        connect(made, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(made);
        return platform::kNoSocket;
    }
    return made;
}

platform::Socket mapped_loopback_listener_of_other_user(uint16_t port) {
    if (!can_act_for_other_user() || seteuid(kOtherUser) != 0) return platform::kNoSocket;
    const int made = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (seteuid(0) != 0) throw std::runtime_error("cannot become root again");
    if (made < 0) return platform::kNoSocket;
    const int ipv6Only = 0;
    sockaddr_in6 address{.sin6_family = AF_INET6, .sin6_port = htons(port)};
    if (inet_pton(AF_INET6, kMappedLoopback, &address.sin6_addr) != 1 ||
        setsockopt(made, IPPROTO_IPV6, IPV6_V6ONLY, &ipv6Only, sizeof ipv6Only) != 0 ||
        bind(made, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(made, kBacklog) != 0) {
        close(made);
        return platform::kNoSocket;
    }
    return made;
}

void close_and_let_go(platform::Socket socket) {
    const std::optional<platform::SocketAddress> own = platform::local_socket_address(socket);
    platform::close_socket(socket);
    if (!own) return;
    // Until the kernel has let go of the socket too, it shows its owner still.
    // slot: local remote state tx:rx timer:when retransmits uid timeouts inode
    const auto held = [port = own->port] {
        std::ifstream table("/proc/net/tcp");
        for (std::string line; std::getline(table, line);) {
            unsigned local = 0;
            unsigned long user = 0;
            unsigned long inode = 0;
            if (std::sscanf(line.c_str(),
                            " %*u: %*8x:%x %*x:%*x %*x %*x:%*x %*x:%*x %*x %lu %*d %lu", &local,
                            &user, &inode) == 3 &&
                local == port && (inode != 0 || user != 0)) {
                return true;
            }
        }
        return false;
    };
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
         held() && std::chrono::steady_clock::now() < end;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

uint32_t address_beside_loopback() {
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0) return 0;
    uint32_t found = 0;
    for (const ifaddrs* each = interfaces; each && found == 0; each = each->ifa_next) {
        if (!each->ifa_addr || each->ifa_addr->sa_family != AF_INET) continue;
        const uint32_t host =
            ntohl(reinterpret_cast<const sockaddr_in*>(each->ifa_addr)->sin_addr.s_addr);
        if ((host & kLoopbackMask) != kLoopbackNetwork) found = host;
    }
    freeifaddrs(interfaces);
    return found;
}

bool can_hide_system_files() {
    return geteuid() == 0;
}

void hide_connection_tables() {
    use_private_mounts();
    // Only the tables: the sanitizers read the rest of /proc at the end.
    must(mount("none", "/proc/self/net", "tmpfs", 0, nullptr) == 0, "cannot hide /proc/net");
}

void hide_interfaces() {
    // The system lists them through a netlink socket, which this process can no longer make.
    constexpr unsigned kArchitecture =
#if defined(__x86_64__)
        AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
        AUDIT_ARCH_AARCH64;
#else
#error "no seccomp architecture for this processor"
#endif
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArchitecture, 0, 4),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_socket, 0, 2),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AF_NETLINK, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EACCES),
    };
    const sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    must(prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
             prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program, 0, 0) == 0,
         "cannot keep the interfaces from being listed");
    ifaddrs* interfaces = nullptr;
    must(getifaddrs(&interfaces) != 0, "the interfaces are listed still");
}

bool join_network_with_another_machine(uint32_t* another_machine, uint32_t* this_machine) {
    // A network for benchmarks, which no real one uses: all of it is local, through the loopback
    // interface, and yet no interface has any of its addresses.
    constexpr uint32_t kNetwork = 0xC6120000;  // 198.18.0.0/24
    if (unshare(CLONE_NEWNET) != 0 ||
        std::system("ip link set lo up && ip route add local 198.18.0.0/24 dev lo") != 0) {
        return false;
    }
    *another_machine = kNetwork + 9;
    *this_machine = kNetwork + 1;
    return true;
}

void use_account_databases(const std::string& folder, const std::string& passwd,
                           const std::string& group) {
    static bool mounted = false;
    const std::string passwdCopy = folder + "/passwd";
    const std::string groupCopy = folder + "/group";
    write_over(passwdCopy, passwd);
    write_over(groupCopy, group);
    if (mounted) return;
    use_private_mounts();
    for (const auto& [copy, database] :
         {std::pair{passwdCopy, "/etc/passwd"}, std::pair{groupCopy, "/etc/group"}}) {
        must(mount(copy.c_str(), database, nullptr, MS_BIND, nullptr) == 0,
             "cannot replace an account database");
    }
    mounted = true;
}

}  // namespace test
