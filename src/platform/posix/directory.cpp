/*
 * Handles directories, links and paths by turning each given name into a native one before the
 * system call. A listing is read entry by entry through an open DIR, which is closed as soon as it
 * ends or fails.
 */
#include "platform/directory.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/posix/native_path.h"

namespace platform {

int make_directory(const char* path, uint32_t mode) {
    return mkdir(native_path(path).c_str(), mode);
}

int remove_directory(const char* path) {
    return rmdir(native_path(path).c_str());
}

int change_directory(const char* path) {
    return chdir(native_path(path).c_str());
}

std::optional<std::string> current_directory() {
    // Given a null buffer, getcwd allocates one of the right length with malloc, so free has to
    // release it.
    const std::unique_ptr<char, decltype(&std::free)> path(getcwd(nullptr, 0), &std::free);
    if (!path) return std::nullopt;
    return path.get();
}

std::optional<std::string> full_path(const char* path) {
    const std::string name = native_path(path);
    if (name.empty()) return std::nullopt;
    // A name with a drive, such as C:x, is returned as it is, like an absolute one. For a name of
    // one character, name[1] is the terminator.
    if (name[0] == '/' || name[1] == ':') return name;
    auto directory = current_directory();
    if (!directory) return std::nullopt;
    // Only the root already ends in a slash.
    if (!directory->ends_with('/')) *directory += '/';
    return *directory + name;
}

bool is_link(const char* path) {
    // lstat looks at the link itself; stat would report what it leads to.
    struct stat status {};
    return lstat(native_path(path).c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

bool remove_link(const char* path) {
    return unlink(native_path(path).c_str()) == 0;
}

struct DirectoryReader::Search {
    DIR* listing = nullptr;

    ~Search() {
        if (listing) closedir(listing);
    }
};

DirectoryReader::DirectoryReader(const char* path) : search_(std::make_unique<Search>()) {
    search_->listing = opendir(native_path(path).c_str());
    if (!search_->listing) {
        failed_ = true;
        search_.reset();
    }
}

// Defined here because destroying the unique_ptr needs the complete Search.
DirectoryReader::~DirectoryReader() = default;

std::optional<DirectoryEntry> DirectoryReader::next() {
    if (!search_) return std::nullopt;
    // readdir returns null both at the end and on failure; only errno tells them apart, so it must
    // be 0 beforehand.
    errno = 0;
    const dirent* found = readdir(search_->listing);
    if (!found) {
        failed_ = errno != 0;
        // Later calls then return none at once and leave failed_ as it is.
        search_.reset();
        return std::nullopt;
    }
    struct stat status {};
    // Flags of 0 follow links, so a link to a directory counts as a directory, while a dangling
    // one is still listed, as something else.
    const bool known = fstatat(dirfd(search_->listing), found->d_name, &status, 0) == 0;
    DirectoryEntry entry{found->d_name, known && S_ISDIR(status.st_mode)};
    // A backslash would come back to us as a separator, and could lead out of the directory.
    std::replace(entry.name.begin(), entry.name.end(), '\\', '?');
    return entry;
}

}  // namespace platform
