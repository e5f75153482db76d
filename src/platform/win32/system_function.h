// Entry points that not every Windows has, looked up by name.
#pragma once

#include <windows.h>

#include <string>

namespace platform {

// Null when the library or the function is absent. The library is taken from the system directory
// only, so that a file of that name in the working directory is never run, and stays loaded.
template <typename Function>
Function* system_function(const char* library, const char* name) {
    HMODULE module = GetModuleHandleA(library);
    if (!module) {
        char directory[MAX_PATH] = {};
        const UINT length = GetSystemDirectoryA(directory, sizeof directory);
        if (length == 0 || length >= sizeof directory) return nullptr;
        module = LoadLibraryA((std::string(directory) + '\\' + library).c_str());
    }
    if (!module) return nullptr;
    return reinterpret_cast<Function*>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace platform
