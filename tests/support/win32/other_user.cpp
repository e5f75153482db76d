#include "support/other_user.h"

#include <stdexcept>

namespace test {

// The temporary directory of a Windows account is its own.
bool temporary_directory_is_shared() {
    return false;
}

// Wine makes every socket as the account that runs it.
platform::Socket socket_of_other_user() {
    return platform::kNoSocket;
}

// Windows is not asked who holds a connection, so no test needs these.
platform::Socket dual_stack_listener(uint16_t* /*port*/) {
    return platform::kNoSocket;
}

platform::Socket ipv6_only_listener(uint16_t* /*port*/) {
    return platform::kNoSocket;
}

platform::Socket mapped_loopback_client(uint16_t /*port*/) {
    return platform::kNoSocket;
}

platform::Socket mapped_loopback_listener_of_other_user(uint16_t /*port*/) {
    return platform::kNoSocket;
}

void close_and_let_go(platform::Socket socket) {
    platform::close_socket(socket);
}

uint32_t address_beside_loopback() {
    return 0;
}

bool can_hide_system_files() {
    return false;
}

void hide_connection_tables() {
    throw std::logic_error("Windows has no tables to hide");
}

void hide_interfaces() {
    throw std::logic_error("Windows has no interfaces to hide");
}

bool join_network_with_another_machine(uint32_t* /*another_machine*/, uint32_t* /*this_machine*/) {
    return false;
}

void use_account_databases(const std::string& /*folder*/, const std::string& /*passwd*/,
                           const std::string& /*group*/) {
    throw std::logic_error("Windows has no account databases to replace");
}

}  // namespace test
