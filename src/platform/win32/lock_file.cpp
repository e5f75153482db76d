#include "platform/lock_file.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "platform/win32/native_handle.h"

namespace platform {
namespace {

constexpr DWORD kNoFile = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;

// Pipes and devices answer to names too, and a name such as NUL.lock is a device.
bool is_disk_file(HANDLE file) {
    return GetFileType(file) == FILE_TYPE_DISK;
}

bool is_missing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

}  // namespace

LockAttempt hold_new_file(const char* path) {
    const HANDLE file = CreateFileA(
        path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
        FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
        nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return {.hopeless =
                    GetLastError() == ERROR_PATH_NOT_FOUND || GetLastError() == ERROR_DISK_FULL};
    }
    if (!is_disk_file(file)) {
        CloseHandle(file);
        return {.not_a_file = true};
    }
    return {library_handle(file)};
}

bool release_held_file(Handle file, const char* /*path*/) {
    return CloseHandle(native_handle(file));
}

LockFileOpen open_lock_file(const char* path) {
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES && is_missing(GetLastError())) return {};
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & kNoFile)) {
        return {LockFileState::NotAFile};
    }
    // Its holder shares it with nobody.
    const HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return {is_missing(GetLastError()) ? LockFileState::Missing : LockFileState::Unreadable};
    }
    if (!is_disk_file(file)) {
        CloseHandle(file);
        return {LockFileState::NotAFile};
    }
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDONLY | _O_BINARY);
    if (descriptor < 0) {
        CloseHandle(file);
        return {LockFileState::Unreadable};
    }
    return {LockFileState::Readable, descriptor};
}

bool is_file_held(int /*descriptor*/) {
    return false;
}

bool remove_unless_held(const char* path) {
    return DeleteFileA(path) || GetLastError() == ERROR_FILE_NOT_FOUND ||
           GetLastError() == ERROR_SHARING_VIOLATION;
}

}  // namespace platform
