// Directories: making, removing and listing them, and the working directory. Calls that answer an
// int report failure as the C runtime does: -1, with errno.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace platform {

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
// Where temporary files go when the environment names no place.
inline constexpr const char* kDefaultTempDirectory = "\\";
#else
inline constexpr char kPathSeparator = '/';
inline constexpr const char* kDefaultTempDirectory = "/tmp";
#endif

// Windows has no use for the mode.
int make_directory(const char* path, uint32_t mode);
int remove_directory(const char* path);
int change_directory(const char* path);
std::optional<std::string> current_directory();

// The path as the system would take it from the working directory, which it need not exist in. On
// Linux "." and ".." components are left for the caller to resolve.
std::optional<std::string> full_path(const char* path);

// A symbolic link or a junction.
bool is_link(const char* path);
// Removes the link itself, never what it leads to.
bool remove_link(const char* path);

struct DirectoryEntry {
    // Holds no separator: a character that the library cannot name a file with reads as '?'.
    std::string name;
    // Also for a link to one.
    bool is_directory = false;
};

// Lists a directory in the system's order, with "." and "..".
class DirectoryReader {
public:
    explicit DirectoryReader(const char* path);
    ~DirectoryReader();

    std::optional<DirectoryEntry> next();
    // Whether the listing stopped short of the directory's end.
    bool failed() const { return failed_; }

private:
    struct Search;
    std::unique_ptr<Search> search_;
    bool failed_ = false;
};

}  // namespace platform
