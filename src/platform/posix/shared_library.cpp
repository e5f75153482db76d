#include "platform/shared_library.h"

#include <dlfcn.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/posix/native_path.h"

namespace platform {
namespace {

// The loader explains itself in words only. This code stands for the latest that were fetched.
constexpr uint32_t kLoaderMessage = ELIBACC;

constinit char loader_message[256] = {};
constinit bool refused = false;

// The loader would take a null name or handle for the host program, or crash on it.
bool accepts(bool valid) {
    dlerror();
    refused = !valid;
    return valid;
}

// A message gives the path first and the reason last, so it is the start that is cut.
void copy_end(const char* text, std::span<char> buffer) {
    const size_t length = std::strlen(text);
    std::snprintf(buffer.data(), buffer.size(), "%s",
                  text + length - std::min(length, buffer.size() - 1));
}

}  // namespace

void* load_library(const char* path) {
    if (!accepts(path && *path)) return nullptr;
    return dlopen(native_path(path).c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* library_function(void* library, const char* name) {
    return accepts(library && name) ? dlsym(library, name) : nullptr;
}

bool unload_library(void* library) {
    return accepts(library != nullptr) && dlclose(library) == 0;
}

uint32_t library_error() {
    if (std::exchange(refused, false)) return EINVAL;
    const char* message = dlerror();
    if (!message) return 0;
    copy_end(message, loader_message);
    return kLoaderMessage;
}

bool library_error_text(uint32_t code, std::span<char> buffer) {
    copy_end(code == kLoaderMessage ? loader_message : std::strerror(static_cast<int>(code)),
             buffer);
    return true;
}

}  // namespace platform
