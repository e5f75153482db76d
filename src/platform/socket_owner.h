// Who is at the other end of a connection to this machine. A port on the loopback interface is
// open to every account, so a port that one program names another may have taken since.
#pragma once

#include "platform/socket.h"

namespace platform {

// Whether the connected socket's peer on this machine belongs to the current user. True where
// the system does not tell; false for a peer that does not answer to the connection any more.
bool peer_is_this_user(Socket socket);

}  // namespace platform
