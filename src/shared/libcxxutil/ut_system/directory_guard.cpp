#include "shared/libcxxutil/ut_system/directory_guard.h"

#include "platform/directory.h"
#include "platform/file.h"
#include "shared/indgensys/directories.h"
#include "shared/indgensys/full_paths.h"
#include "shared/libvp.h"

// The host may have moved since gen_getcwd last looked, and must get its own directory back.
UTDirectoryGuard::UTDirectoryGuard()
    : saved_(hook_text(platform::current_directory().value_or(gen_getcwd()))) {}

UTDirectoryGuard::UTDirectoryGuard(const char* directory, bool create) : UTDirectoryGuard() {
    enter(directory, create);
}

UTDirectoryGuard::~UTDirectoryGuard() {
    V_chdir(saved_.get());
}

void UTDirectoryGuard::enter(const char* directory, bool create) {
    if (!directory) return;
    const HookText path = gen_abspath(directory);
    if (create) gen_mkdir_p(path.get(), kPublicDirectoryMode);
    failed_ = V_chdir(path.get()) != 0;
}
