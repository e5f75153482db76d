// A file is held through flock. Only a process that has that lock deletes the file, and only after
// checking that the name still leads to it, so nobody deletes a successor's file.
#include "platform/lock_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file.h"
#include "platform/pipe.h"
#include "platform/posix/native_path.h"

namespace platform {
namespace {

// Where the file system has no locks, exclusive creation alone has to do.
bool locked_by_another(int descriptor, int operation) {
    while (flock(descriptor, operation) != 0) {
        if (errno != EINTR) return errno == EWOULDBLOCK;
    }
    return false;
}

}  // namespace

LockAttempt hold_new_file(const char* path) {
    OwnedHandle file(
        open(native_path(path).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kPrivateFileMode));
    if (!file) return {.hopeless = errno == ENOENT || errno == ENOTDIR || errno == ENOSPC};
    // Another process may have taken the new file for a stale one before it was locked.
    if (locked_by_another(file.get(), LOCK_EX) || !is_same_file(file.get(), path)) return {};
    return {file.release()};
}

bool release_held_file(Handle file, const char* path) {
    const OwnedHandle owned(file);
    return !is_same_file(file, path) || remove_file(path) == 0;
}

bool is_file_held(int descriptor) {
    return locked_by_another(descriptor, LOCK_SH | LOCK_NB);
}

bool remove_unless_held(const char* path) {
    OwnedHandle file(open(native_path(path).c_str(), O_RDONLY | O_CLOEXEC));
    if (!file) return errno == ENOENT;
    return locked_by_another(file.get(), LOCK_EX | LOCK_NB) ||
           release_held_file(file.release(), path);
}

}  // namespace platform
