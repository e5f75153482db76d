/*
 * Implements file access by path, descriptor and C stream on top of the POSIX calls. Paths are
 * made native first, and the portable flags are translated where a file is opened. Opens by path
 * mark the descriptor close-on-exec and turn a directory away with EISDIR. Streams that only write
 * are opened through open_file, so that both ways of writing treat pipes alike; the others go
 * through fopen. Most failures are left in errno for the caller.
 */
#include "platform/file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/posix/native_path.h"
#include "platform/posix/text_stream.h"

// Access modes and the mode bits of a file go to and from the system untranslated, which is right
// only while these values agree.
static_assert(kAccessExists == F_OK && kAccessExecute == X_OK && kAccessWrite == W_OK &&
              kAccessRead == R_OK);
static_assert(kModeTypeMask == S_IFMT && kModeDirectory == S_IFDIR && kModeRegular == S_IFREG);
static_assert(kModeCharacterDevice == S_IFCHR);

namespace platform {
namespace {

int native_flags(int flags) {
    constexpr struct {
        int ours;
        int native;
    } kFlags[] = {{kOpenWrite, O_WRONLY}, {kOpenReadWrite, O_RDWR}, {kOpenAppend, O_APPEND},
                  {kOpenCreate, O_CREAT}, {kOpenTruncate, O_TRUNC}, {kOpenExclusive, O_EXCL}};
    // Reading needs no entry in the table: O_RDONLY is 0 on Linux, so flags of 0 open for reading.
    int native = O_CLOEXEC;
    for (const auto& flag : kFlags) {
        if (flags & flag.ours) native |= flag.native;
    }
    return native;
}

FileStatus convert(const struct stat& status) {
    return {.device = status.st_dev,
            .inode = status.st_ino,
            .mode = status.st_mode,
            .links = static_cast<int32_t>(status.st_nlink),
            .user = static_cast<int32_t>(status.st_uid),
            .group = static_cast<int32_t>(status.st_gid),
            .special_device = status.st_rdev,
            .size = status.st_size,
            .access_time = status.st_atime,
            .modification_time = status.st_mtime,
            .change_time = status.st_ctime};
}

bool is_directory(int descriptor) {
    struct stat status {};
    return fstat(descriptor, &status) == 0 && S_ISDIR(status.st_mode);
}

// Linux opens a directory for reading and only fails the reads.
FILE* unless_directory(FILE* stream) {
    if (!stream || !is_directory(fileno(stream))) return stream;
    std::fclose(stream);
    // Set after fclose, which may change errno itself.
    errno = EISDIR;
    return nullptr;
}

FILE* in_mode(FILE* stream, std::string_view mode) {
    // Only a mode such as rt is translated; r, rb and r+t get the stream unchanged, and a null
    // stream is passed on.
    const bool reads_text = mode.starts_with('r') && mode.find('t') != std::string_view::npos &&
                            mode.find('+') == std::string_view::npos;
    return stream && reads_text ? read_as_text(stream) : stream;
}

// Kept from children, as a descriptor is.
std::string own_file(const char* mode) {
    // In glibc the letter e opens with O_CLOEXEC.
    return std::string(mode) + 'e';
}

}  // namespace

int access_file(const char* path, int mode) {
    return access(native_path(path).c_str(), mode);
}

FileKind file_kind(const char* path) {
    const auto status = file_status(path);
    // A failed stat of any kind counts as missing, also when a folder on the way may not be
    // searched.
    if (!status) return FileKind::Missing;
    // Pipes and devices count as files here.
    return S_ISDIR(status->mode) ? FileKind::Directory : FileKind::File;
}

std::optional<FileStatus> file_status(const char* path) {
    struct stat status {};
    if (stat(native_path(path).c_str(), &status) != 0) return std::nullopt;
    return convert(status);
}

int set_file_mode(const char* path, uint32_t mode) {
    // Never the set-id bits: a copy of a file's mode must not lend out the copier's identity.
    return chmod(native_path(path).c_str(), mode & (ACCESSPERMS | S_ISVTX));
}

int set_file_times(const char* path, std::optional<FileTimes> times) {
    // A null record sets both times to the present.
    if (!times) return utime(native_path(path).c_str(), nullptr);
    // utimbuf holds whole seconds only.
    const utimbuf record{times->access, times->modification};
    return utime(native_path(path).c_str(), &record);
}

int remove_file(const char* path) {
    return unlink(native_path(path).c_str());
}

int rename_file(const char* from, const char* to) {
    return std::rename(native_path(from).c_str(), native_path(to).c_str());
}

// Nothing is renamed here, so a caller has to fall back on rename_file.
bool rename_file_transacted(const char*, const char*) {
    return false;
}

// Only overwrites the six placeholder characters in place and creates no file, so the name may
// already be in use; whoever creates it should open exclusively and try another name on a clash.
bool fill_name_pattern(char* pattern) {
    constexpr std::string_view kPlaceholder = "XXXXXX";
    constexpr std::string_view kAlphabet = "0123456789abcdefghijklmnopqrstuvwxyz";
    if (!std::string_view(pattern).ends_with(kPlaceholder)) {
        errno = EINVAL;
        return false;
    }
    uint8_t noise[kPlaceholder.size()] = {};
    if (getrandom(noise, sizeof noise, 0) < 0) return false;
    char* out = pattern + std::strlen(pattern) - kPlaceholder.size();
    // The remainder picks one of 36 characters: a byte of 37 gives 1, the second. As 256 is no
    // multiple of 36, the first four come up slightly more often.
    for (const uint8_t value : noise) *out++ = kAlphabet[value % kAlphabet.size()];
    return true;
}

int open_file(const char* path, int flags, uint32_t mode) {
    // A pipe that nobody reads would keep an open for writing waiting for ever; anyone may put one
    // where a file is to be written. Once open, it is written as any file is.
    const int never_wait = (flags & (kOpenWrite | kOpenReadWrite)) == kOpenWrite ? O_NONBLOCK : 0;
    const int descriptor =
        open(native_path(path).c_str(), native_flags(flags) | never_wait, mode & ACCESSPERMS);
    // The flag was wanted for the open alone; left on, writes to a full pipe would fail with
    // EAGAIN instead of waiting.
    if (descriptor >= 0 && never_wait)
        fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    // The system itself refuses to open a directory for writing, so this catches those opened for
    // reading.
    if (descriptor < 0 || !is_directory(descriptor)) return descriptor;
    close(descriptor);
    // Set last, since close may change errno.
    errno = EISDIR;
    return -1;
}

int close_file(int descriptor) {
    return close(descriptor);
}

int64_t read_file(int descriptor, void* buffer, uint32_t count) {
    return read(descriptor, buffer, count);
}

// May write fewer bytes than asked, so the result has to be compared with count.
int64_t write_file(int descriptor, const void* data, uint32_t count) {
    return write(descriptor, data, count);
}

int64_t seek_file(int descriptor, int64_t offset, int whence) {
    return lseek(descriptor, offset, whence);
}

int resize_file(int descriptor, int64_t size) {
    return ftruncate(descriptor, size);
}

std::optional<FileStatus> file_status(int descriptor) {
    struct stat status {};
    if (fstat(descriptor, &status) != 0) return std::nullopt;
    return convert(status);
}

// An inode number is unique only within its device, so both must match. The path is followed
// through links, and a failure on either side counts as different.
bool is_same_file(int descriptor, const char* path) {
    const auto a = file_status(descriptor);
    const auto b = file_status(path);
    return a && b && a->device == b->device && a->inode == b->inode;
}

Handle file_handle(int descriptor) {
    // F_GETFD changes nothing and fails only on a descriptor that is not open, so this tests
    // whether it is.
    return fcntl(descriptor, F_GETFD) < 0 ? kNoHandle : descriptor;
}

FILE* open_stream(const char* path, const char* mode) {
    const std::string_view wanted = mode;
    // Modes with a plus open for reading too and take the fopen path below.
    if (!wanted.empty() && wanted.find('+') == std::string_view::npos &&
        (wanted[0] == 'w' || wanted[0] == 'a')) {
        // Opened as open_file does, so that a pipe nobody reads fails the open at once.
        const int flags = kOpenWrite | kOpenCreate |
                          (wanted[0] == 'w' ? kOpenTruncate : kOpenAppend) |
                          (wanted.find('x') != std::string_view::npos ? kOpenExclusive : 0);
        const int descriptor = open_file(path, flags, kDefaultFileMode);
        // The descriptor is already close-on-exec from open_file, so the mode needs no added e.
        FILE* stream = descriptor < 0 ? nullptr : fdopen(descriptor, mode);
        // A failed fdopen leaves the descriptor open, and nobody else would close it.
        if (descriptor >= 0 && !stream) close(descriptor);
        return stream;
    }
    return in_mode(unless_directory(std::fopen(native_path(path).c_str(), own_file(mode).c_str())),
                   mode);
}

// On success the stream owns the descriptor, and fclose closes it; on failure it stays the
// caller's.
FILE* open_stream(int descriptor, const char* mode) {
    return in_mode(fdopen(descriptor, mode), mode);
}

// freopen closes the old file even when it fails, so after a null result the caller must not use
// the stream again.
FILE* reopen_stream(const char* path, const char* mode, FILE* stream) {
    return unless_directory(
        std::freopen(native_path(path).c_str(), own_file(mode).c_str(), stream));
}

int seek_stream(FILE* stream, int64_t offset, int whence) {
    return fseeko(stream, offset, whence);
}

int64_t stream_position(FILE* stream) {
    return ftello(stream);
}

Handle stream_handle(FILE* stream) {
    const int descriptor = stream_descriptor(stream);
    return descriptor < 0 ? kNoHandle : descriptor;
}

int stream_descriptor(FILE* stream) {
    // fileno sets errno for a stream without a descriptor; asking must not hide an earlier error
    // that the caller has yet to report.
    const int saved = errno;
    const int descriptor = fileno(stream);
    errno = saved;
    return descriptor;
}

void set_inheritable(Handle handle, bool inheritable) {
    // Close-on-exec is the only descriptor flag on Linux, so writing 0 clears nothing else.
    fcntl(handle, F_SETFD, inheritable ? 0 : FD_CLOEXEC);
}

}  // namespace platform
