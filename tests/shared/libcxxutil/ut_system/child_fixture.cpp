#include "child_fixture.h"

#ifdef _WIN32
#include <windows.h>

// Wine has no count of handles, so each value is asked. Only pipes and processes are ours to leak.
size_t WithChildren::openDescriptors() {
    size_t count = 0;
    for (uintptr_t value = 4; value < 4096; value += 4) {
        const auto handle = reinterpret_cast<HANDLE>(value);
        DWORD flags = 0;
        if (!GetHandleInformation(handle, &flags)) continue;
        if (GetFileType(handle) == FILE_TYPE_PIPE || GetProcessId(handle) != 0) ++count;
    }
    return count;
}
#else
size_t WithChildren::openDescriptors() {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {});
}
#endif
