#include "platform/desktop.h"

#include <unistd.h>

#include "platform/posix/native_path.h"
#include "platform/posix/orphan.h"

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
    const OrphanStart started =
        spawn_orphan(opener.c_str(), arguments, nullptr, environ, kFailureWaitMs);
    return started.error == 0 && !started.failed;
}

}  // namespace platform
