// Moves the whole process into a working directory, and back when the guard goes.
#pragma once

#include "shared/gen_alloc.h"

class UTDirectoryGuard {
public:
    UTDirectoryGuard();
    UTDirectoryGuard(const char* directory, bool create);
    UTDirectoryGuard(const UTDirectoryGuard&) = delete;
    UTDirectoryGuard& operator=(const UTDirectoryGuard&) = delete;
    ~UTDirectoryGuard();

    // Does nothing for null. After a failure the process stays where it was.
    void enter(const char* directory, bool create);
    bool failed() const { return failed_; }

private:
    HookText saved_;
    bool failed_ = false;
};
