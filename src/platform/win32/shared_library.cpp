#include "platform/shared_library.h"

#include <windows.h>

namespace platform {

void* load_library(const char* path) {
    return LoadLibraryA(path);
}

void* library_function(void* library, const char* name) {
    // Without a handle, the system would search the host program.
    if (!library) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

bool unload_library(void* library) {
    return FreeLibrary(static_cast<HMODULE>(library));
}

uint32_t library_error() {
    return GetLastError();
}

bool library_error_text(uint32_t code, std::span<char> buffer) {
    return FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                          0, buffer.data(), static_cast<DWORD>(buffer.size()), nullptr) != 0;
}

}  // namespace platform
