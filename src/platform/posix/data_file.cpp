#include "platform/data_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// The directory that holds the file itself, wherever links lead to it.
std::string real_directory(const std::string& name) {
    const std::unique_ptr<char, decltype(&std::free)> real(realpath(name.c_str(), nullptr),
                                                           &std::free);
    const std::string path = real ? real.get() : name;
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool replaceable_by_all(const std::string& name) {
    struct stat directory {};
    return stat(real_directory(name).c_str(), &directory) == 0 && writable_by_all(directory) &&
           (directory.st_mode & S_ISVTX) == 0;
}

}  // namespace

DataFileOpen open_data_file(const char* path, bool guarded) {
    const std::string name = native_path(path);
    OwnedHandle file(open(name.c_str(), kNeverWait));
    if (!file) return {};
    struct stat status {};
    if (fstat(file.get(), &status) != 0) return {};
    if (!S_ISREG(status.st_mode)) return {DataFileState::NotAFile};
    if (guarded && (writable_by_all(status) || replaceable_by_all(name))) {
        return {DataFileState::OpenToAll};
    }
    const int flags = fcntl(file.get(), F_GETFL);
    if (flags < 0 || fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return {};
    return {DataFileState::Opened, file.release()};
}

}  // namespace platform
