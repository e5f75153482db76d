// What tests of the files and ports that the library trusts need to know of the machine's other
// accounts, and of what the system tells of them. Handing a file to one is in file_faults.h.
#pragma once

#include <cstdint>
#include <string>

#include "platform/socket.h"

namespace test {

// Whether the accounts of this system share one temporary directory, as on POSIX.
bool temporary_directory_is_shared();
// A new TCP socket over IPv4 that belongs to the other account; kNoSocket where that cannot be
// had.
platform::Socket socket_of_other_user();

// A socket of this user that listens on [::], every address of IPv6, and takes IPv4 clients as
// well, and the port it was given; kNoSocket where the system has no IPv6.
platform::Socket dual_stack_listener(uint16_t* port);
// A socket of this user that listens on [::] for IPv6 clients alone, and the port it was given;
// kNoSocket where the system has no IPv6.
platform::Socket ipv6_only_listener(uint16_t* port);
// A socket of this user that has connected over IPv6 to a port of the IPv4 loopback address,
// through its mapped form ::ffff:127.0.0.1; kNoSocket where that cannot be had.
platform::Socket mapped_loopback_client(uint16_t port);
// A socket of the other account that listens over IPv6 on the given port of the IPv4 loopback
// address, through its mapped form ::ffff:127.0.0.1, and so is listed in the kernel's table of
// IPv6 connections; kNoSocket where that cannot be had.
platform::Socket mapped_loopback_listener_of_other_user(uint16_t port);
// Closes a connected TCP socket over IPv4 and returns once the kernel's table of connections shows
// it as the closing connection of nobody: with inode 0 and, whoever made it, root's user id. At
// most a second.
void close_and_let_go(platform::Socket socket);
// An IPv4 address of this machine outside the loopback network, or 0 where it has none.
uint32_t address_beside_loopback();

// Whether this process can change what the system shows it of itself, below.
bool can_hide_system_files();
// For the rest of this process, the kernel's tables of connections cannot be read, as in a
// container without /proc.
void hide_connection_tables();
// For the rest of this process, the system does not list the machine's interfaces.
void hide_interfaces();
// For the rest of this process, the machine has a network of its own, on which a socket bound to
// the address given comes from another machine: one that no interface has, and, once the tables
// are hidden, no table of this machine lists. The process's own address on that network is given
// too. False where no such network can be had.
bool join_network_with_another_machine(uint32_t* another_machine, uint32_t* this_machine);
// For the rest of this process, the password and group databases hold what is given, in the
// format of their files. It may be called again, with the same folder, which keeps the files.
void use_account_databases(const std::string& folder, const std::string& passwd,
                           const std::string& group);

}  // namespace test
