#include "support/other_user.h"

namespace test {

// The temporary directory of a Windows account is its own.
bool temporary_directory_is_shared() {
    return false;
}

// Wine makes every socket as the account that runs it.
platform::Socket socket_of_other_user() {
    return platform::kNoSocket;
}

}  // namespace test
