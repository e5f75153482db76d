// What tests of the files and ports that the library trusts need to know of the machine's other
// accounts. Handing a file to one is in file_faults.h.
#pragma once

#include "platform/socket.h"

namespace test {

// Whether the accounts of this system share one temporary directory, as on POSIX.
bool temporary_directory_is_shared();
// A new TCP socket over IPv4 that belongs to the other account; kNoSocket where that cannot be
// had.
platform::Socket socket_of_other_user();

}  // namespace test
