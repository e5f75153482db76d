// Looking at what a peer has sent before deciding whom the bytes go to.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/socket.h"

namespace platform {

// Copies what has arrived, up to size bytes, and leaves it to be received. As
// receive_from_socket: the number of bytes, 0 when the peer has closed, or -1. Waits unless
// something has arrived.
int64_t peek_at_socket(Socket socket, char* bytes, size_t size);

}  // namespace platform
