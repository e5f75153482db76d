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

// Windows folders have no sticky bit, keeps pipes out of them, and judges every file by its own
// access rules.
std::optional<Planted> planted_entry(const char* /*path*/) {
    return std::nullopt;
}

// The file's allocation grows to the size, which leaves its length as it is. A smaller one would
// cut the file, so none is asked for.
Room reserve_room(int descriptor, int64_t size) {
    const intptr_t handle = _get_osfhandle(descriptor);
    LARGE_INTEGER length{};
    if (handle == -1 || !GetFileSizeEx(reinterpret_cast<HANDLE>(handle), &length)) {
        errno = EBADF;
        return Room::Lacking;
    }
    if (size <= length.QuadPart) return Room::Reserved;
    FILE_ALLOCATION_INFO allocation{};
    allocation.AllocationSize.QuadPart = size;
    if (SetFileInformationByHandle(reinterpret_cast<HANDLE>(handle), FileAllocationInfo,
                                   &allocation, sizeof allocation)) {
        return Room::Reserved;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) {
        errno = ENOSPC;
        return Room::Lacking;
    }
    return Room::Unsupported;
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
