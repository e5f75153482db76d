#include "platform/file.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/utime.h>
#include <windows.h>

#include <cerrno>
#include <string>

#include "platform/win32/native_handle.h"
#include "platform/win32/system_function.h"

static_assert(kOpenRead == _O_RDONLY && kOpenWrite == _O_WRONLY && kOpenReadWrite == _O_RDWR &&
              kOpenAppend == _O_APPEND && kOpenCreate == _O_CREAT && kOpenTruncate == _O_TRUNC &&
              kOpenExclusive == _O_EXCL);
static_assert(kModeTypeMask == _S_IFMT && kModeDirectory == _S_IFDIR && kModeRegular == _S_IFREG);
static_assert(kModeCharacterDevice == _S_IFCHR);

namespace platform {
namespace {

// The runtime rejects permission bits that it has no use for.
int runtime_permissions(uint32_t mode) {
    return static_cast<int>(mode & (_S_IREAD | _S_IWRITE));
}

// The runtime's default translation belongs to the host, so it is never relied on.
std::string runtime_mode(std::string mode) {
    if (mode.find_first_of("bt") == std::string::npos) mode += 'b';
    return mode;
}

// Kept from children, as a descriptor is.
std::string runtime_mode_of_own_file(const char* mode) {
    return runtime_mode(mode) + 'N';
}

FileStatus convert(const struct _stat64& status) {
    return {.device = status.st_dev,
            .inode = status.st_ino,
            .mode = status.st_mode,
            .links = status.st_nlink,
            .user = status.st_uid,
            .group = status.st_gid,
            .special_device = status.st_rdev,
            .size = status.st_size,
            .access_time = status.st_atime,
            .modification_time = status.st_mtime,
            .change_time = status.st_ctime};
}

}  // namespace

int access_file(const char* path, int mode) {
    return _access(path, mode & (kAccessRead | kAccessWrite));
}

FileKind file_kind(const char* path) {
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return FileKind::Missing;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::Directory : FileKind::File;
}

std::optional<FileStatus> file_status(const char* path) {
    struct _stat64 status {};
    if (_stat64(path, &status) != 0) return std::nullopt;
    return convert(status);
}

int set_file_mode(const char* path, uint32_t mode) {
    return _chmod(path, runtime_permissions(mode));
}

int set_file_times(const char* path, std::optional<FileTimes> times) {
    if (!times) return _utime64(path, nullptr);
    __utimbuf64 record{times->access, times->modification};
    return _utime64(path, &record);
}

int remove_file(const char* path) {
    return _unlink(path);
}

// The runtime's rename copies a file to another volume, and a copy that fails there leaves a part
// of the file in the destination's place. A move stays within its volume.
int rename_file(const char* from, const char* to) {
    if (MoveFileExA(from, to, 0)) return 0;
    constexpr struct {
        DWORD system;
        int runtime;
    } kErrors[] = {{ERROR_FILE_EXISTS, EEXIST},    {ERROR_ALREADY_EXISTS, EEXIST},
                   {ERROR_FILE_NOT_FOUND, ENOENT}, {ERROR_PATH_NOT_FOUND, ENOENT},
                   {ERROR_INVALID_NAME, ENOENT},   {ERROR_NOT_SAME_DEVICE, EXDEV}};
    const DWORD error = GetLastError();
    errno = EACCES;
    for (const auto& known : kErrors) {
        if (known.system == error) errno = known.runtime;
    }
    return -1;
}

bool rename_file_transacted(const char* from, const char* to) {
    using Create = HANDLE WINAPI(SECURITY_ATTRIBUTES*, GUID*, DWORD, DWORD, DWORD, DWORD, LPWSTR);
    using Commit = BOOL WINAPI(HANDLE);
    using Move = BOOL WINAPI(LPCSTR, LPCSTR, void*, void*, DWORD, HANDLE);
    static const auto create = system_function<Create>("KtmW32.dll", "CreateTransaction");
    static const auto commit = system_function<Commit>("KtmW32.dll", "CommitTransaction");
    static const auto move = system_function<Move>("Kernel32.dll", "MoveFileTransactedA");
    if (!create || !commit || !move) return false;

    const HANDLE transaction = create(nullptr, nullptr, 0, 0, 0, 0, nullptr);
    if (transaction == INVALID_HANDLE_VALUE) return false;
    const bool moved = move(from, to, nullptr, nullptr, MOVEFILE_REPLACE_EXISTING, transaction) &&
                       commit(transaction);
    CloseHandle(transaction);
    return moved;
}

bool fill_name_pattern(char* pattern) {
    return _mktemp(pattern) != nullptr;
}

int open_file(const char* path, int flags, uint32_t mode) {
    // Children are started with inheritance on, and a file that one inherited would stay open,
    // and could not be deleted, for as long as that child runs.
    return _open(path, flags | _O_BINARY | _O_NOINHERIT, runtime_permissions(mode));
}

int close_file(int descriptor) {
    return _close(descriptor);
}

int64_t read_file(int descriptor, void* buffer, uint32_t count) {
    return _read(descriptor, buffer, count);
}

int64_t write_file(int descriptor, const void* data, uint32_t count) {
    return _write(descriptor, data, count);
}

int64_t seek_file(int descriptor, int64_t offset, int whence) {
    return _lseeki64(descriptor, offset, whence);
}

int resize_file(int descriptor, int64_t size) {
    const errno_t error = size < 0 ? EINVAL : _chsize_s(descriptor, size);
    if (error == 0) return 0;
    errno = error;
    return -1;
}

std::optional<FileStatus> file_status(int descriptor) {
    struct _stat64 status {};
    if (_fstat64(descriptor, &status) != 0) return std::nullopt;
    return convert(status);
}

bool is_same_file(int descriptor, const char* path) {
    const HANDLE other =
        CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, 0, nullptr);
    if (other == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION a{}, b{};
    const bool known = GetFileInformationByHandle(native_handle(file_handle(descriptor)), &a) &&
                       GetFileInformationByHandle(other, &b);
    CloseHandle(other);
    // Some network file systems give every file the index 0.
    return known && (a.nFileIndexHigh | a.nFileIndexLow) != 0 &&
           a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

Handle file_handle(int descriptor) {
    const intptr_t handle = descriptor < 0 ? kNoHandle : _get_osfhandle(descriptor);
    return handle < 0 ? kNoHandle : static_cast<Handle>(handle);
}

FILE* open_stream(const char* path, const char* mode) {
    return std::fopen(path, runtime_mode_of_own_file(mode).c_str());
}

FILE* open_stream(int descriptor, const char* mode) {
    return _fdopen(descriptor, runtime_mode(mode).c_str());
}

FILE* reopen_stream(const char* path, const char* mode, FILE* stream) {
    return std::freopen(path, runtime_mode_of_own_file(mode).c_str(), stream);
}

int seek_stream(FILE* stream, int64_t offset, int whence) {
    return _fseeki64(stream, offset, whence) == 0 ? 0 : -1;
}

int64_t stream_position(FILE* stream) {
    return _ftelli64(stream);
}

Handle stream_handle(FILE* stream) {
    return file_handle(_fileno(stream));
}

int stream_descriptor(FILE* stream) {
    return _fileno(stream);
}

void set_inheritable(Handle handle, bool inheritable) {
    SetHandleInformation(native_handle(handle), HANDLE_FLAG_INHERIT,
                         inheritable ? HANDLE_FLAG_INHERIT : 0);
}

}  // namespace platform
