// The service library whose code is part of this program.
#pragma once

#include "jedecflash.h"
#include "support/build_output.h"
#include "support/host/library.h"

inline test::Library linked_library() {
    return {{initializeService, negotiate, driveIdle, shutdownService},
            test::built_program("jedecflash_bench")};
}
