// Files that one process at a time holds. Windows keeps others from opening a held file and deletes
// it when its holder dies. On Linux it stays behind, no longer held.
#pragma once

#include "platform/handle.h"

namespace platform {

struct LockAttempt {
    Handle file = kNoHandle;
    bool hopeless = false;  // the directory is missing or the disk is full
};

// Creates the file and holds it. Fails when it exists.
LockAttempt hold_new_file(const char* path);

// Deletes the file as well.
bool release_held_file(Handle file, const char* path);

// Whether somebody holds the file that was opened on this descriptor.
bool is_file_held(int descriptor);

// Deletes the file unless somebody holds it. False only when it is not held and yet remains.
bool remove_unless_held(const char* path);

}  // namespace platform
