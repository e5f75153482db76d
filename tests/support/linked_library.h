// For a program that has the service library's code linked in.
#pragma once

#include "jedecflash.h"
#include "support/build_output.h"
#include "support/host/library.h"

namespace test {

inline Library linked_library() {
    return {{initializeService, negotiate, driveIdle, shutdownService},
            built_library("jedecflash")};
}

}  // namespace test
