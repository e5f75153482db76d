// A file is held through flock. Only a process that has that lock deletes the file, and only after
// checking that the name still leads to it, so nobody deletes a successor's file.
#include "platform/lock_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "platform/clock.h"
#include "platform/file.h"
#include "platform/pipe.h"
#include "platform/posix/native_path.h"

namespace platform {
namespace {

// Neither a link nor a pipe at the name can make an open follow it or wait.
constexpr int kNeverWait = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
constexpr mode_t kChangeableByOthers = S_IWGRP | S_IWOTH;
// Far longer than a contender needs to look at a file, far shorter than a pause between attempts.
constexpr int kLockTries = 50;
constexpr std::chrono::milliseconds kLockTryPause{1};

// Where the file system has no locks, exclusive creation alone has to do. Never waits.
bool locked_by_another(int descriptor, int operation) {
    while (flock(descriptor, operation | LOCK_NB) != 0) {
        if (errno != EINTR) return errno == EWOULDBLOCK;
    }
    return false;
}

// A contender that looks at a new file before its creator has locked it holds it only for the look,
// and one that breaks it removes it, which the creator then sees. A file left unlocked instead
// would be nobody's, yet kept out of reach until it is old enough to break.
bool lock_new_file(int descriptor) {
    for (int tries = 1; locked_by_another(descriptor, LOCK_EX); ++tries) {
        if (tries == kLockTries) return false;
        sleep_for(kLockTryPause);
    }
    return true;
}

bool is_ours(const struct stat& status) {
    return status.st_uid == geteuid();
}

bool is_open_to_others(const struct stat& status) {
    return (status.st_mode & kChangeableByOthers) != 0;
}

LockFileOpen foreign(const struct stat& status) {
    return {.state = LockFileState::Foreign, .owner = status.st_uid};
}

}  // namespace

LockAttempt hold_new_file(const char* path) {
    const std::string name = native_path(path);
    OwnedHandle file(open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | kNeverWait, kPrivateFileMode));
    if (!file) return {.hopeless = errno == ENOENT || errno == ENOTDIR || errno == ENOSPC};
    // Only the holder of a file deletes it, so a file that another process keeps locked is left to
    // that process, and the caller tries again.
    if (!lock_new_file(file.get()) || !is_same_file(file.get(), path)) return {};
    return {file.release()};
}

bool release_held_file(Handle file, const char* path) {
    const OwnedHandle owned(file);
    return !is_same_file(file, path) || remove_file(path) == 0;
}

LockFileOpen open_lock_file(const char* path) {
    const std::string name = native_path(path);
    struct stat named {};
    if (lstat(name.c_str(), &named) != 0) {
        return {errno == ENOENT || errno == ENOTDIR ? LockFileState::Missing
                                                    : LockFileState::Unreadable};
    }
    if (!S_ISREG(named.st_mode)) return {LockFileState::NotAFile};
    // Judged before it is opened, which another user's file may not let us do.
    if (!is_ours(named)) return foreign(named);
    OwnedHandle file(open(name.c_str(), O_RDONLY | kNeverWait));
    if (!file) {
        return {errno == ENOENT  ? LockFileState::Missing
                : errno == ELOOP ? LockFileState::NotAFile
                                 : LockFileState::Unreadable};
    }
    // The name may have been given to something else since it was looked at.
    struct stat opened {};
    if (fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) {
        return {LockFileState::NotAFile};
    }
    if (opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) {
        return {LockFileState::Unreadable};
    }
    if (!is_ours(opened)) return foreign(opened);
    if (is_open_to_others(opened)) {
        return {LockFileState::OpenToOthers, file.release(), static_cast<int64_t>(opened.st_uid)};
    }
    return {LockFileState::Readable, file.release()};
}

// The test lets go at once, so that it never keeps a file's creator from locking it.
bool is_file_held(int descriptor) {
    if (locked_by_another(descriptor, LOCK_SH)) return true;
    flock(descriptor, LOCK_UN);
    return false;
}

bool remove_unless_held(const char* path) {
    OwnedHandle file(open(native_path(path).c_str(), O_RDONLY | kNeverWait));
    if (!file) return errno == ENOENT;
    return locked_by_another(file.get(), LOCK_EX) || release_held_file(file.release(), path);
}

}  // namespace platform
