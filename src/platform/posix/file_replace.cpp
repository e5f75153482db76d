#include "platform/file_replace.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/posix/native_path.h"
#include "platform/posix/pipe_signal.h"

namespace platform {
namespace {

constexpr mode_t kSetIdBits = S_ISUID | S_ISGID;

bool is_pipe(mode_t mode) {
    return S_ISFIFO(mode) || S_ISSOCK(mode);
}

// As many links as the system follows on one path.
constexpr int kMostLinks = 40;

// Puts the names of the path on the stack, so that its first name is taken first.
void push_names(std::vector<std::string>& ahead, const std::string& path) {
    std::vector<std::string> names;
    for (size_t start = 0; start <= path.size();) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (end > start && path.compare(start, end - start, ".") != 0) {
            names.push_back(path.substr(start, end - start));
        }
        start = end + 1;
    }
    ahead.insert(ahead.end(), names.rbegin(), names.rend());
}

// Whether the entry is neither this user's nor the owner's of its folder, which anyone may write
// and which has the sticky bit.
bool is_strangers(const struct stat& entry, const std::string& folder_path) {
    struct stat folder {};
    if (entry.st_uid == geteuid() ||
        stat(folder_path.empty() ? "/" : folder_path.c_str(), &folder) != 0) {
        return false;
    }
    return (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH) &&
           folder.st_uid != entry.st_uid;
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

std::optional<Planted> planted_entry(const char* path) {
    // Followed one entry at a time, as the system does, so that every link is judged in the folder
    // where it lies. `reached` is the real folder so far, empty for the root.
    const std::string wanted = native_path(path);
    std::string reached;
    if (!wanted.starts_with('/')) {
        char* const working = getcwd(nullptr, 0);
        if (!working) return std::nullopt;
        reached = std::strcmp(working, "/") == 0 ? "" : working;
        std::free(working);
    }
    std::vector<std::string> ahead;  // the names still to follow, the next one last
    push_names(ahead, wanted);
    int links = 0;
    while (!ahead.empty()) {
        const std::string name = std::move(ahead.back());
        ahead.pop_back();
        if (name == "..") {
            reached.erase(std::min(reached.size(), reached.find_last_of('/')));
            continue;
        }
        const std::string entry = reached + "/" + name;
        struct stat status {};
        if (lstat(entry.c_str(), &status) != 0) return std::nullopt;
        if (S_ISLNK(status.st_mode)) {
            if (is_strangers(status, reached)) return Planted{PlantedKind::Link, entry};
            char target[PATH_MAX];
            const ssize_t length = readlink(entry.c_str(), target, sizeof target);
            if (length <= 0 || length == ssize_t{sizeof target} || ++links > kMostLinks) {
                return std::nullopt;
            }
            const std::string leads_to(target, static_cast<size_t>(length));
            if (leads_to.starts_with('/')) reached.clear();
            push_names(ahead, leads_to);
            continue;
        }
        if (!ahead.empty()) {
            reached = entry;
            continue;
        }
        const std::optional<PlantedKind> kind = S_ISREG(status.st_mode)    ? PlantedKind::File
                                                : S_ISFIFO(status.st_mode) ? PlantedKind::Pipe
                                                : S_ISSOCK(status.st_mode)
                                                    ? std::optional(PlantedKind::Socket)
                                                    : std::nullopt;
        if (kind && is_strangers(status, reached)) return Planted{*kind, entry};
    }
    return std::nullopt;
}

Room reserve_room(int descriptor, int64_t size) {
    struct stat before {};
    if (size <= 0) return Room::Reserved;
    if (fstat(descriptor, &before) != 0) return Room::Lacking;
    const int error = posix_fallocate(descriptor, 0, size);
    if (error == 0) return Room::Reserved;
    // One that ran out half way may have lengthened the file.
    struct stat after {};
    if (fstat(descriptor, &after) == 0 && after.st_size > before.st_size) {
        (void)ftruncate(descriptor, before.st_size);
    }
    errno = error;
    return error == EOPNOTSUPP || error == ENOSYS || error == EINVAL ? Room::Unsupported
                                                                     : Room::Lacking;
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
