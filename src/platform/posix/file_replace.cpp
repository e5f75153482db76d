#include "platform/file_replace.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/posix/native_path.h"
#include "platform/posix/pipe_signal.h"

namespace platform {
namespace {

constexpr mode_t kSetIdBits = S_ISUID | S_ISGID;

bool is_pipe(mode_t mode) {
    return S_ISFIFO(mode) || S_ISSOCK(mode);
}

std::string folder_of(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Access lists and other attributes of the file's own, which a new file would not have. A file
// whose attributes cannot be listed is taken to have some.
bool has_extended_attributes(const char* path) {
    const ssize_t names = listxattr(native_path(path).c_str(), nullptr, 0);
    return names != 0 && !(names < 0 && errno == ENOTSUP);
}

// Gives up the wait for a pipe that takes nothing, with ETIMEDOUT.
bool ready_to_write(int descriptor) {
    pollfd watch{.fd = descriptor, .events = POLLOUT, .revents = 0};
    int ready = 0;
    do {
        ready = poll(&watch, 1, kStalledPipeLimitMs);
    } while (ready < 0 && errno == EINTR);
    if (ready == 0) errno = ETIMEDOUT;
    return ready > 0;
}

bool write_all(int descriptor, const char* next, uint32_t count, bool pipe) {
    const SuppressedPipeSignal suppressed;
    while (count > 0) {
        const ssize_t written = write(descriptor, next, count);
        if (written > 0) {
            next += written;
            count -= static_cast<uint32_t>(written);
        } else if (written == 0) {
            errno = ENOSPC;
            return false;
        } else if (errno != EINTR && !(pipe && errno == EAGAIN && ready_to_write(descriptor))) {
            return false;
        }
    }
    return true;
}

}  // namespace

Replacing how_to_replace(const char* staged, const char* destination) {
    struct stat old {};
    if (lstat(native_path(destination).c_str(), &old) != 0) {
        return errno == ENOENT ? Replacing::Nothing : Replacing::InPlace;
    }
    struct stat fresh {};
    if (!staged || stat(native_path(staged).c_str(), &fresh) != 0) return Replacing::InPlace;
    const bool alike = S_ISREG(old.st_mode) && old.st_nlink == 1 && old.st_uid == geteuid() &&
                       old.st_gid == fresh.st_gid && old.st_dev == fresh.st_dev &&
                       (old.st_mode & kSetIdBits) == 0 && !has_extended_attributes(destination);
    const bool adopted =
        alike && chmod(native_path(staged).c_str(), old.st_mode & (ACCESSPERMS | S_ISVTX)) == 0;
    return adopted ? Replacing::Renamed : Replacing::InPlace;
}

bool is_planted_pipe(const char* path) {
    // What a link leads to, in the folder where that is: the system judges the pipe it opens.
    char* const resolved = realpath(native_path(path).c_str(), nullptr);
    if (!resolved) return false;
    const std::string name = resolved;
    std::free(resolved);
    struct stat file {};
    struct stat folder {};
    if (lstat(name.c_str(), &file) != 0 || !is_pipe(file.st_mode) || file.st_uid == geteuid() ||
        stat(folder_of(name).c_str(), &folder) != 0) {
        return false;
    }
    return (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH) && folder.st_uid != file.st_uid;
}

bool write_into(int descriptor, const void* data, uint32_t count) {
    struct stat status {};
    const bool pipe = fstat(descriptor, &status) == 0 && is_pipe(status.st_mode);
    const int flags = fcntl(descriptor, F_GETFL);
    if (pipe) fcntl(descriptor, F_SETFL, flags | O_NONBLOCK);
    const bool complete = write_all(descriptor, static_cast<const char*>(data), count, pipe);
    const int error = errno;
    if (pipe) fcntl(descriptor, F_SETFL, flags);
    errno = error;
    return complete;
}

}  // namespace platform
