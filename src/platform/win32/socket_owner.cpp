#include "platform/socket_owner.h"

namespace platform {

// Windows names the owner of a connection only through the process behind it, which is not
// asked. Each account's location file is its own there, so it names a router of that account;
// a direct requester judges a client of this machine, of any account, by what it sends alone.
PeerOwner peer_owner(Socket /*socket*/) {
    return PeerOwner::ThisUser;
}

}  // namespace platform
