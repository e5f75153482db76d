#include "platform/socket_peek.h"

#include <winsock2.h>

#include <algorithm>
#include <limits>

namespace platform {

int64_t peek_at_socket(Socket socket, char* bytes, size_t size) {
    const int count = static_cast<int>(std::min<size_t>(size, std::numeric_limits<int>::max()));
    return recv(static_cast<SOCKET>(socket), bytes, count, MSG_PEEK);
}

}  // namespace platform
