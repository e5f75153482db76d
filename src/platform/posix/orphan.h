// Starting a program that we let go of at once. A child of ours that ended would stay a zombie
// until we collected it, and nothing may wait on the host's signals for that, so such a program is
// started by a go-between child that ends at once; the program is then none of ours.
#pragma once

#include <spawn.h>

#include <cstdint>

namespace platform {

struct OrphanStart {
    int error = 0;        // why the program did not start; 0 when it did
    bool failed = false;  // it started, but ended with a failure while it was watched
};

// Starts the program as posix_spawnp would, with the same arguments, file actions and environment,
// and returns once it runs. With a watch, it is first given that many milliseconds to fail.
OrphanStart spawn_orphan(const char* program, char* const* arguments,
                         const posix_spawn_file_actions_t* actions, char* const* environment,
                         int32_t watch_ms = 0);

}  // namespace platform
