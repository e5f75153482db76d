#include "platform/trusted_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/native_path.h"

namespace platform {

int open_trusted_file(const char* path, bool* distrusted) {
    *distrusted = false;
    // Without O_NONBLOCK a FIFO would hold the open until somebody writes to it.
    const int descriptor =
        open(native_path(path).c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        *distrusted = errno == ELOOP;
        return -1;
    }
    struct stat status {};
    const bool trusted = fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) &&
                         status.st_uid == geteuid() && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    const int flags = fcntl(descriptor, F_GETFL);
    if (!trusted || flags < 0 || fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        *distrusted = !trusted;
        close(descriptor);
        return -1;
    }
    return descriptor;
}

}  // namespace platform
