// Files that the tests of what the library trusts plant: ones that belong to another account of
// the machine, and ones that are no regular file.
#pragma once

#include <string>

namespace test {

// The account that the planted files go to.
inline constexpr int kOtherUser = 65534;

// Gives the file to the other account. False where that cannot be had: not run as root, a file
// system that keeps owners to itself, or no accounts at all.
bool give_to_other_user(const std::string& path);
// False where there are none.
bool make_fifo(const std::string& path);
// Whether the accounts of this system share one temporary directory, as on POSIX.
bool temporary_directory_is_shared();

}  // namespace test
