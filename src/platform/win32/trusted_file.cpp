#include "platform/trusted_file.h"

#include "platform/file.h"

namespace platform {

int open_trusted_file(const char* path, bool* distrusted) {
    *distrusted = false;
    const std::optional<FileStatus> status = file_status(path);
    if (!status) return -1;
    if ((status->mode & kModeTypeMask) != kModeRegular) {
        *distrusted = true;
        return -1;
    }
    return open_file(path, kOpenRead, 0);
}

}  // namespace platform
