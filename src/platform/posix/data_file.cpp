#include "platform/data_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <string>
#include <string_view>

#include "platform/pipe.h"
#include "platform/posix/native_path.h"

namespace platform {
namespace {

// Without O_NONBLOCK, opening a FIFO waits until somebody opens it for writing.
constexpr int kNeverWait = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
// As many links as the system itself follows in one name.
constexpr int kMostLinks = 40;

bool writable_by_all(const struct stat& status) {
    return (status.st_mode & S_IWOTH) != 0;
}

bool is_same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Where anybody may make entries. The sticky bit keeps them from renaming and removing those
// of others, yet each may still put there whatever they like under a new name.
bool open_to_all(const struct stat& directory) {
    return writable_by_all(directory) && S_ISDIR(directory.st_mode);
}

bool lets_all_replace_entries(const struct stat& directory) {
    return open_to_all(directory) && (directory.st_mode & S_ISVTX) == 0;
}

// An entry that another account made in a directory open to all says what that account chose:
// a file's contents, a directory's entries, a link's target. Root could have changed it anyway.
bool made_by_another(const struct stat& directory, const struct stat& entry) {
    return open_to_all(directory) && entry.st_uid != geteuid() && entry.st_uid != 0;
}

std::string parent_of(const std::string& directory) {
    const size_t slash = directory.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : directory.substr(0, slash);
}

// Puts the components of `path` in front of those still to walk.
void walk_before(std::deque<std::string>& components, std::string_view path) {
    std::deque<std::string> first;
    for (size_t start = 0; start <= path.size();) {
        const size_t end = std::min(path.find('/', start), path.size());
        if (end > start) first.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    components.insert(components.begin(), first.begin(), first.end());
}

// Walks the name one entry at a time, as the system does. Each entry on the way counts, a link's
// own among them and those that it leads through: in a directory that lets anybody replace its
// entries, anybody could have put another file, or another link, there. A name that no longer
// leads to the file that was opened has been given to another meanwhile, which counts as replaced.
DataFileState judge_the_way(const std::string& name, const struct stat& opened) {
    std::string directory = "/";
    if (!name.starts_with('/')) {
        char working[PATH_MAX] = {};
        if (!getcwd(working, sizeof working)) return DataFileState::OpenToAll;
        directory = working;
    }
    std::deque<std::string> components;
    walk_before(components, name);
    for (int links = 0; !components.empty();) {
        const std::string entry = std::move(components.front());
        components.pop_front();
        if (entry == ".") continue;
        if (entry == "..") {
            directory = parent_of(directory);
            continue;
        }
        struct stat holder {};
        if (stat(directory.c_str(), &holder) != 0 || lets_all_replace_entries(holder)) {
            return DataFileState::OpenToAll;
        }
        const std::string path = (directory == "/" ? "" : directory) + '/' + entry;
        struct stat status {};
        if (lstat(path.c_str(), &status) != 0) return DataFileState::OpenToAll;
        if (made_by_another(holder, status)) return DataFileState::MadeByAnother;
        if (!S_ISLNK(status.st_mode)) {
            directory = path;
            continue;
        }
        char target[PATH_MAX] = {};
        const ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
        if (length <= 0 || ++links > kMostLinks) return DataFileState::OpenToAll;
        if (*target == '/') directory = "/";
        walk_before(components, std::string_view(target, length));
    }
    struct stat found {};
    if (stat(directory.c_str(), &found) != 0 || !is_same_file(found, opened)) {
        return DataFileState::OpenToAll;
    }
    return DataFileState::Opened;
}

}  // namespace

DataFileOpen open_data_file(const char* path, bool guarded) {
    const std::string name = native_path(path);
    // Some devices act when they are opened, as a serial port does; none is opened here.
    if (struct stat named{}; stat(name.c_str(), &named) == 0 && !S_ISREG(named.st_mode)) {
        return {DataFileState::NotAFile};
    }
    OwnedHandle file(open(name.c_str(), kNeverWait));
    if (!file) return {};
    struct stat status {};
    if (fstat(file.get(), &status) != 0) return {};
    if (!S_ISREG(status.st_mode)) return {DataFileState::NotAFile};
    if (guarded) {
        const DataFileState way =
            writable_by_all(status) ? DataFileState::OpenToAll : judge_the_way(name, status);
        if (way != DataFileState::Opened) return {way};
    }
    const int flags = fcntl(file.get(), F_GETFL);
    if (flags < 0 || fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return {};
    return {DataFileState::Opened, file.release()};
}

}  // namespace platform
