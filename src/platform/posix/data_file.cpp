#include "platform/data_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/pipe.h"
#include "platform/posix/native_path.h"

namespace platform {
namespace {

// Without O_NONBLOCK, opening a FIFO waits until somebody opens it for writing.
constexpr int kNeverWait = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

bool writable_by_all(const struct stat& status) {
    return (status.st_mode & S_IWOTH) != 0;
}

bool is_same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Looks where the name leads now, through every link. A name that no longer leads to the file that
// was opened has been given to another meanwhile, which counts as replaced.
bool replaceable_by_all(const std::string& name, const struct stat& opened) {
    const std::unique_ptr<char, decltype(&std::free)> real(realpath(name.c_str(), nullptr),
                                                           &std::free);
    struct stat found {};
    if (!real || stat(real.get(), &found) != 0 || !is_same_file(found, opened)) return true;
    const std::string path = real.get();
    const std::string directory = path.substr(0, std::max<size_t>(path.rfind('/'), 1));
    struct stat holder {};
    return stat(directory.c_str(), &holder) == 0 && writable_by_all(holder) &&
           (holder.st_mode & S_ISVTX) == 0;
}

}  // namespace

DataFileOpen open_data_file(const char* path, bool guarded) {
    const std::string name = native_path(path);
    OwnedHandle file(open(name.c_str(), kNeverWait));
    if (!file) return {};
    struct stat status {};
    if (fstat(file.get(), &status) != 0) return {};
    if (!S_ISREG(status.st_mode)) return {DataFileState::NotAFile};
    if (guarded && (writable_by_all(status) || replaceable_by_all(name, status))) {
        return {DataFileState::OpenToAll};
    }
    const int flags = fcntl(file.get(), F_GETFL);
    if (flags < 0 || fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return {};
    return {DataFileState::Opened, file.release()};
}

}  // namespace platform
