#include "platform/desktop.h"

#include <spawn.h>
#include <unistd.h>

#include "platform/posix/native_path.h"
#include "platform/process.h"

namespace platform {

std::optional<std::string> document_class_value(const char* /*key*/) {
    return std::nullopt;
}

bool open_document(const char* path) {
    // On some desktops the opener stays until the document is closed; a failure comes quickly.
    constexpr int32_t kFailureWaitMs = 2000;
    std::string opener = "xdg-open";
    std::string document = native_path(path);
    if (document.starts_with('-')) document.insert(0, "./");
    char* const arguments[] = {opener.data(), document.data(), nullptr};
    Child child = 0;
    if (posix_spawnp(&child, opener.c_str(), nullptr, nullptr, arguments, environ) != 0) {
        return false;
    }
    const bool opened = wait_for_children({&child, 1}, false, kFailureWaitMs) == kWaitTimedOut ||
                        wait_for_child(child) == 0;
    release_child(child);
    return opened;
}

}  // namespace platform
