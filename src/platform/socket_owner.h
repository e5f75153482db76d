// Who is at the other end of a connection. A port is open to every account of the machine, so a
// port that one program names another may have taken since.
#pragma once

#include "platform/socket.h"

namespace platform {

enum class PeerOwner {
    ThisUser,   // a process of the current user on this machine
    Stranger,   // a process of another account on this machine, or a peer that has let go
    Unknown,    // on this machine, but the system's table of connections cannot be read
    Elsewhere,  // on another machine, where no account of this one is known
};

// Who holds the other end of the connected socket. A peer on this machine is one that connects
// from any of the machine's own addresses, whichever interface it comes in on, and over IPv4 or
// IPv6 alike. Windows is not asked, and answers ThisUser for every peer.
PeerOwner peer_owner(Socket socket);

}  // namespace platform
