#include "platform/socket_peek.h"

#include <sys/socket.h>

#include <cerrno>

namespace platform {

int64_t peek_at_socket(Socket socket, char* bytes, size_t size) {
    int64_t count = 0;
    do {
        count = recv(socket, bytes, size, MSG_PEEK);
    } while (count < 0 && errno == EINTR);
    return count;
}

}  // namespace platform
