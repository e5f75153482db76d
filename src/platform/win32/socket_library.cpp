#include "platform/socket_library.h"

#include <winsock2.h>

namespace platform {

bool start_sockets(uint16_t version) {
    WSADATA details;
    return WSAStartup(version, &details) == 0;
}

void stop_sockets() {
    WSACleanup();
}

}  // namespace platform
