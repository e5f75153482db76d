#include "support/other_user.h"

#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "support/file_faults.h"

namespace test {

bool temporary_directory_is_shared() {
    return true;
}

platform::Socket socket_of_other_user() {
    // A socket belongs to whoever the process was when it was made.
    if (!can_act_for_other_user() || seteuid(kOtherUser) != 0) return platform::kNoSocket;
    const int made = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (seteuid(0) != 0) throw std::runtime_error("cannot become root again");
    return made < 0 ? platform::kNoSocket : made;
}

}  // namespace test
