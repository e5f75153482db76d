#include "support/other_user.h"

#include <sys/stat.h>
#include <unistd.h>

namespace test {

bool give_to_other_user(const std::string& path) {
    return geteuid() == 0 && chown(path.c_str(), kOtherUser, kOtherUser) == 0;
}

bool make_fifo(const std::string& path) {
    return mkfifo(path.c_str(), 0600) == 0;
}

bool temporary_directory_is_shared() {
    return true;
}

}  // namespace test
