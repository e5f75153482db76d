// File-system trouble that stops even an administrator. Most of it is had from Linux, so Windows
// tests can use it only under Wine.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace test {

// Whether anything below but StuckFile is available.
bool runs_on_linux_kernel();

// Files that open, but whose reads fail with EIO or with EINVAL, or whose writes find no space.
// Never hand the last to anything that might remove it.
std::string file_failing_reads();
std::string file_rejecting_reads();
std::string file_failing_writes();

// A file that holds fewer bytes than its size says.
std::string file_shorter_than_its_size();

// Files cannot be renamed between this and the temporary directory.
std::string folder_on_another_volume();

// Removed here if it is still there. Wine cannot remove one, yet may say that it
// has, and std::filesystem::remove_all then tries for ever.
class SymbolicLink {
public:
    SymbolicLink(const std::string& target, const std::string& link);
    SymbolicLink(const SymbolicLink&) = delete;
    SymbolicLink& operator=(const SymbolicLink&) = delete;
    ~SymbolicLink();

private:
    std::string linux_path_;
};

// For the rest of this process's life, writes beyond that size of a file fail.
void limit_file_size(uint64_t bytes);

// A file in the folder that the library can neither remove nor move while this lives.
class StuckFile {
public:
    explicit StuckFile(const std::string& folder);
    StuckFile(const StuckFile&) = delete;
    StuckFile& operator=(const StuckFile&) = delete;
    ~StuckFile();

    const std::string& path() const { return path_; }

private:
    std::string path_;
    FILE* stream_ = nullptr;
};

}  // namespace test
