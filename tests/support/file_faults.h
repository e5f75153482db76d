// File-system trouble that stops even an administrator. Most of it is had from Linux, so Windows
// tests can use it only under Wine.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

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

// Another local account, as far as this process can act for it: only root can hand it a file. The
// calls below work on a Linux kernel, under Wine as well, and throw when they fail.
inline constexpr uint32_t kOtherUser = 65534;
bool can_act_for_other_user();
// Hands the file, or the link itself, to the other account and its group, or to one of them.
enum class Handing { OwnerAndGroup, Owner, Group };
void give_to_other_user(const std::string& path, Handing what = Handing::OwnerAndGroup);
// Hands the file, or the link itself, to a group by number, one that no account need have.
void give_to_group(const std::string& path, uint32_t group);
// A named pipe that anyone may open; an open for reading alone waits for a writer. Removed as a
// link is, for the same reason.
class Fifo {
public:
    explicit Fifo(const std::string& path);
    Fifo(const Fifo&) = delete;
    Fifo& operator=(const Fifo&) = delete;
    ~Fifo();

private:
    std::string linux_path_;
};
void change_mode(const std::string& path, uint32_t mode);
void make_hard_link(const std::string& existing, const std::string& link);

// While this lives, the calling thread reaches files as the other account does. Only for a
// process of its own, which has no other threads.
class ActingAsOtherUser {
public:
    ActingAsOtherUser();
    ActingAsOtherUser(const ActingAsOtherUser&) = delete;
    ActingAsOtherUser& operator=(const ActingAsOtherUser&) = delete;
    ~ActingAsOtherUser();
};

// What Linux says of the file, or of the link itself.
struct LinuxStatus {
    uint32_t mode = 0;
    uint32_t owner = 0;
    uint32_t group = 0;
};
LinuxStatus linux_status(const std::string& path);

// The names that follow a temporary name of the library's, "qv_", seven characters for the process
// and a counter in base 32, then '.' and the extension: the next `count` counter values.
std::vector<std::string> names_after(const std::string& temp_name, int count);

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
