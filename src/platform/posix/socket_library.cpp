#include "platform/socket_library.h"

namespace platform {

bool start_sockets(uint16_t /*version*/) {
    return true;
}

void stop_sockets() {}

}  // namespace platform
