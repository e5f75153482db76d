#include "platform/trusted_file.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "platform/posix/native_path.h"

namespace platform {
namespace {

// Enough for any account, and for any group but one that lists a crowd, which is shared anyway.
constexpr size_t kRecordSize = 16384;

// Whether the group is the owner's own and nobody else's: no other account is listed in it or has
// it as its own group. Where each user has such a group, the usual umask 002 lets it write.
bool is_private_group(uid_t owner, gid_t id) {
    std::string accountRecord(kRecordSize, '\0');
    passwd account{};
    passwd* ownAccount = nullptr;
    getpwuid_r(owner, &account, accountRecord.data(), accountRecord.size(), &ownAccount);
    if (!ownAccount || ownAccount->pw_gid != id) return false;

    std::string groupRecord(kRecordSize, '\0');
    group entry{};
    group* ownGroup = nullptr;
    getgrgid_r(id, &entry, groupRecord.data(), groupRecord.size(), &ownGroup);
    if (!ownGroup) return false;
    for (char** member = ownGroup->gr_mem; *member; ++member) {
        if (std::string_view(*member) != ownAccount->pw_name) return false;
    }

    bool shared = false;
    setpwent();
    while (const passwd* other = getpwent()) {
        if (other->pw_gid == id && other->pw_uid != owner) {
            shared = true;
            break;
        }
    }
    endpwent();
    return !shared;
}

}  // namespace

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
    const bool trusted =
        fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == geteuid() &&
        (status.st_mode & S_IWOTH) == 0 &&
        ((status.st_mode & S_IWGRP) == 0 || is_private_group(status.st_uid, status.st_gid));
    const int flags = fcntl(descriptor, F_GETFL);
    if (!trusted || flags < 0 || fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        *distrusted = !trusted;
        close(descriptor);
        return -1;
    }
    return descriptor;
}

}  // namespace platform
