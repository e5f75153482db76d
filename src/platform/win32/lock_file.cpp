#include "platform/lock_file.h"

#include <windows.h>

#include "platform/win32/native_handle.h"

namespace platform {

LockAttempt hold_new_file(const char* path) {
    const HANDLE file =
        CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                    FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file != INVALID_HANDLE_VALUE) return {library_handle(file)};
    return {.hopeless =
                GetLastError() == ERROR_PATH_NOT_FOUND || GetLastError() == ERROR_DISK_FULL};
}

bool release_held_file(Handle file, const char* /*path*/) {
    return CloseHandle(native_handle(file));
}

bool is_file_held(int /*descriptor*/) {
    return false;
}

bool remove_unless_held(const char* path) {
    return DeleteFileA(path) || GetLastError() == ERROR_FILE_NOT_FOUND ||
           GetLastError() == ERROR_SHARING_VIOLATION;
}

}  // namespace platform
