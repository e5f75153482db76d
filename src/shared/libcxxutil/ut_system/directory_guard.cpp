#include "shared/libcxxutil/ut_system/directory_guard.h"

#include "shared/indgen/strings.h"
#include "shared/indgensys/directories.h"
#include "shared/indgensys/full_paths.h"
#include "shared/libvp.h"

UTDirectoryGuard::UTDirectoryGuard() : saved_(gen_strdup(gen_getcwd())) {}

UTDirectoryGuard::UTDirectoryGuard(const char* directory, bool create) : UTDirectoryGuard() {
    enter(directory, create);
}

UTDirectoryGuard::~UTDirectoryGuard() {
    V_chdir(saved_.get());
}

void UTDirectoryGuard::enter(const char* directory, bool create) {
    constexpr uint32_t kAnyoneMayEnter = 0777;
    if (!directory) return;
    const HookText path = gen_abspath(directory);
    if (create) gen_mkdir_p(path.get(), kAnyoneMayEnter);
    failed_ = V_chdir(path.get()) != 0;
}
