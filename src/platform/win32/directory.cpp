#include "platform/directory.h"

#include <direct.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <utility>

namespace platform {

int make_directory(const char* path, uint32_t) {
    return _mkdir(path);
}

int remove_directory(const char* path) {
    return _rmdir(path);
}

int change_directory(const char* path) {
    return _chdir(path);
}

std::optional<std::string> current_directory() {
    const std::unique_ptr<char, decltype(&std::free)> path(_getcwd(nullptr, 0), &std::free);
    if (!path) return std::nullopt;
    return path.get();
}

std::optional<std::string> full_path(const char* path) {
    std::string full(GetFullPathNameA(path, 0, nullptr, nullptr), '\0');
    const DWORD length =
        GetFullPathNameA(path, static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0 || length >= full.size()) return std::nullopt;
    full.resize(length);
    return full;
}

bool is_link(const char* path) {
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        return false;
    }
    // Folders that a cloud service keeps, and files that deduplication shares, are reparse
    // points too, but they stand for themselves. A search gives the tag that tells them apart;
    // where it gives none, the point is taken for a link, which is the safe side.
    WIN32_FIND_DATAA found{};
    const HANDLE search =
        std::strpbrk(path, "*?") ? INVALID_HANDLE_VALUE : FindFirstFileA(path, &found);
    if (search == INVALID_HANDLE_VALUE) return true;
    FindClose(search);
    return found.dwReserved0 == 0 || IsReparseTagNameSurrogate(found.dwReserved0);
}

bool remove_link(const char* path) {
    return RemoveDirectoryA(path) || DeleteFileA(path);
}

struct DirectoryReader::Search {
    HANDLE handle = INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAA found{};
    bool unread = true;

    ~Search() {
        if (handle != INVALID_HANDLE_VALUE) FindClose(handle);
    }
};

DirectoryReader::DirectoryReader(const char* path) : search_(std::make_unique<Search>()) {
    std::string pattern = path;
    if (!pattern.ends_with('\\') && !pattern.ends_with('/')) pattern += '\\';
    pattern += "*.*";
    search_->handle = FindFirstFileA(pattern.c_str(), &search_->found);
    if (search_->handle == INVALID_HANDLE_VALUE) {
        // An empty drive has not even a "." to find.
        failed_ = GetLastError() != ERROR_FILE_NOT_FOUND;
        search_.reset();
    }
}

DirectoryReader::~DirectoryReader() = default;

std::optional<DirectoryEntry> DirectoryReader::next() {
    if (!search_) return std::nullopt;
    WIN32_FIND_DATAA& found = search_->found;
    if (!std::exchange(search_->unread, false) && !FindNextFileA(search_->handle, &found)) {
        failed_ = GetLastError() != ERROR_NO_MORE_FILES;
        search_.reset();
        return std::nullopt;
    }
    return DirectoryEntry{found.cFileName,
                          (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0};
}

}  // namespace platform
