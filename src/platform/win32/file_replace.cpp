#include "platform/file_replace.h"

#include <io.h>
#include <windows.h>

#include <cerrno>

namespace platform {

// A file keeps its owner, its access rules, its attributes and its other names, none of which a
// renamed file would take on, and one that is open elsewhere cannot be renamed over at all. So
// the bytes always go into the file itself.
Replacing how_to_replace(const char* /*staged*/, const char* destination) {
    // The folder's entry, not what it leads to: a link that leads nowhere is there all the same.
    WIN32_FIND_DATAA entry{};
    const HANDLE found = FindFirstFileA(destination, &entry);
    if (found != INVALID_HANDLE_VALUE) {
        FindClose(found);
        return Replacing::InPlace;
    }
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Replacing::Nothing
                                                                          : Replacing::InPlace;
}

// Windows keeps pipes out of folders.
bool is_planted_pipe(const char* /*path*/) {
    return false;
}

bool write_into(int descriptor, const void* data, uint32_t count) {
    const char* next = static_cast<const char*>(data);
    while (count > 0) {
        const int written = _write(descriptor, next, count);
        if (written <= 0) {
            if (written == 0) errno = ENOSPC;
            return false;
        }
        next += written;
        count -= static_cast<uint32_t>(written);
    }
    return true;
}

}  // namespace platform
