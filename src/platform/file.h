// Files, by name, by descriptor and as streams. Calls that answer an int or a stream report failure
// as the C runtime does: -1 or null, with errno. Files are binary unless text mode is asked for,
// and a directory cannot be opened.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>

#include "platform/handle.h"

// Flags for opening a descriptor: one of the first three, and any of the rest.
inline constexpr int kOpenRead = 0;
inline constexpr int kOpenWrite = 0x1;
inline constexpr int kOpenReadWrite = 0x2;
inline constexpr int kOpenAppend = 0x8;
inline constexpr int kOpenCreate = 0x100;
inline constexpr int kOpenTruncate = 0x200;
inline constexpr int kOpenExclusive = 0x400;

// What an access test asks for.
inline constexpr int kAccessExists = 0;
inline constexpr int kAccessExecute = 1;
inline constexpr int kAccessWrite = 2;
inline constexpr int kAccessRead = 4;

// The file type within the mode bits.
inline constexpr uint32_t kModeTypeMask = 0170000;
inline constexpr uint32_t kModeDirectory = 0040000;
inline constexpr uint32_t kModeRegular = 0100000;
inline constexpr uint32_t kModeCharacterDevice = 0020000;

// Permissions for what is created, as far as the system's own defaults allow them.
inline constexpr uint32_t kDefaultFileMode = 0666;  // anyone may read and write
inline constexpr uint32_t kPrivateFileMode = 0600;  // only the owner may
inline constexpr uint32_t kPublicDirectoryMode = 0777;

namespace platform {

struct FileStatus {
    uint64_t device = 0;
    uint64_t inode = 0;
    uint32_t mode = 0;
    int32_t links = 0;
    int32_t user = 0;
    int32_t group = 0;
    uint64_t special_device = 0;
    int64_t size = 0;
    int64_t access_time = 0;
    int64_t modification_time = 0;
    int64_t change_time = 0;
};

struct FileTimes {
    int64_t access = 0;
    int64_t modification = 0;
};

enum class FileKind { Missing, File, Directory };

// By name.
int access_file(const char* path, int mode);
FileKind file_kind(const char* path);
std::optional<FileStatus> file_status(const char* path);
int set_file_mode(const char* path, uint32_t mode);
// No times means now.
int set_file_times(const char* path, std::optional<FileTimes> times);
int remove_file(const char* path);
// Whether an existing destination is replaced or makes the call fail is up to the system.
int rename_file(const char* from, const char* to);
// Replaces the destination within a file-system transaction. False also where there are none.
bool rename_file_transacted(const char* from, const char* to);
// Turns the six X's that end the pattern into a name that is not in use.
bool fill_name_pattern(char* pattern);

// By descriptor.
int open_file(const char* path, int flags, uint32_t mode);
int close_file(int descriptor);
int64_t read_file(int descriptor, void* buffer, uint32_t count);
int64_t write_file(int descriptor, const void* data, uint32_t count);
int64_t seek_file(int descriptor, int64_t offset, int whence);
int resize_file(int descriptor, int64_t size);
std::optional<FileStatus> file_status(int descriptor);
// Whether the path leads to the file that is open on the descriptor.
bool is_same_file(int descriptor, const char* path);
Handle file_handle(int descriptor);

// Streams. One opened for reading alone with 't' in its mode reads CR LF as LF on every system,
// and may have no descriptor.
FILE* open_stream(const char* path, const char* mode);
FILE* open_stream(int descriptor, const char* mode);
FILE* reopen_stream(const char* path, const char* mode, FILE* stream);
int seek_stream(FILE* stream, int64_t offset, int whence);
int64_t stream_position(FILE* stream);
Handle stream_handle(FILE* stream);
// Negative when it has none.
int stream_descriptor(FILE* stream);

void set_inheritable(Handle handle, bool inheritable);

}  // namespace platform
