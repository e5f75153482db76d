// Files that one process at a time holds. Windows keeps others from opening a held file and deletes
// it when its holder dies. On Linux it stays behind, no longer held.
//
// Nothing here follows a link or waits: a lock file is a regular file, and whatever else stands at
// its name is reported as such, so that no other user can make a caller wait on a pipe or act on a
// file of theirs.
#pragma once

#include <cstdint>

#include "platform/handle.h"

namespace platform {

struct LockAttempt {
    Handle file = kNoHandle;
    bool hopeless = false;    // the directory is missing or the disk is full
    bool not_a_file = false;  // a link, a pipe, a device or a directory has the name
};

// Creates the file and holds it. Fails when it exists, or when somebody else has the new file.
LockAttempt hold_new_file(const char* path);

// Deletes the file as well.
bool release_held_file(Handle file, const char* path);

enum class LockFileState {
    Missing,
    Readable,    // a regular file of ours that others cannot change, open for reading
    Unreadable,  // a regular file held by its owner, or one that cannot be looked at
    Foreign,     // a regular file that another user owns
    // A regular file of ours that others may change, open for reading: what it says may be theirs,
    // as on a volume that shows every file as writable by all.
    OpenToOthers,
    NotAFile,
};

struct LockFileOpen {
    LockFileState state = LockFileState::Missing;
    int descriptor = -1;  // the caller's to close; only when Readable or OpenToOthers
    int64_t owner = -1;   // the user id of a Foreign or OpenToOthers file
};

LockFileOpen open_lock_file(const char* path);

// Whether somebody holds the file that was opened on this descriptor.
bool is_file_held(int descriptor);

// Deletes the file unless somebody holds it. False only when it is not held and yet remains.
bool remove_unless_held(const char* path);

}  // namespace platform
