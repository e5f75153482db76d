#include "support/file_faults.h"

#include <cstring>
#include <stdexcept>
#include <string_view>

#ifdef _WIN32
#include <windows.h>
#endif

namespace test {
namespace {

// Windows removes no file that is open. On Linux, the library cannot name one with a backslash.
#ifdef _WIN32
constexpr const char* kLinuxRoot = "Z:";
constexpr const char* kStuckName = "stuck.txt";

template <typename Function>
Function* wine_function(const char* name) {
    const FARPROC address = GetProcAddress(GetModuleHandleA("kernel32.dll"), name);
    return reinterpret_cast<Function*>(reinterpret_cast<void*>(address));
}

using UnixFileName = char*(const wchar_t*);

std::string linux_path(const std::string& path) {
    const std::wstring wide(path.begin(), path.end());
    char* name = wine_function<UnixFileName>("wine_get_unix_file_name")(wide.c_str());
    const std::string result = name ? name : "";
    HeapFree(GetProcessHeap(), 0, name);
    return result;
}
#else
constexpr const char* kLinuxRoot = "";
constexpr const char* kStuckName = "..\\stuck.txt";

std::string linux_path(const std::string& path) {
    return path;
}
#endif

enum class LinuxCall : int64_t {
    LinkStatus = 6,
    SignalAction = 13,
    Unlink = 87,
    Link = 86,
    Symlink = 88,
    ChangeMode = 90,
    LinkOwner = 94,
    EffectiveUser = 107,
    MakeNode = 133,
    SetIds = 117,
    SetGroupIds = 119,
    SetLimit = 160,
};

// Wine offers none of these calls, but lets a program make them itself.
template <typename A = uint64_t, typename B = uint64_t>
int64_t try_linux_call(LinuxCall call, A a = 0, B b = 0, uint64_t third = 0, uint64_t fourth = 0) {
    auto result = static_cast<int64_t>(call);
    asm volatile("mov %[fourth], %%r10; syscall"
                 : "+a"(result)
                 : "D"(a), "S"(b), "d"(third), [fourth] "r"(fourth)
                 : "rcx", "r10", "r11", "memory");
    return result;
}

template <typename... Arguments>
void linux_call(LinuxCall call, Arguments... arguments) {
    const int64_t result = try_linux_call(call, arguments...);
    if (result != 0) throw std::runtime_error("system call failed: " + std::to_string(result));
}

}  // namespace

bool runs_on_linux_kernel() {
#ifdef _WIN32
    return wine_function<UnixFileName>("wine_get_unix_file_name") != nullptr;
#else
    return true;
#endif
}

std::string file_failing_reads() {
    return std::string(kLinuxRoot) + "/proc/self/mem";
}

std::string file_rejecting_reads() {
    return std::string(kLinuxRoot) + "/proc/self/clear_refs";
}

std::string file_failing_writes() {
    return std::string(kLinuxRoot) + "/dev/full";
}

std::string file_shorter_than_its_size() {
    return std::string(kLinuxRoot) + "/sys/devices/system/cpu/online";
}

std::string folder_on_another_volume() {
    return std::string(kLinuxRoot) + "/dev/shm";
}

SymbolicLink::SymbolicLink(const std::string& target, const std::string& link)
    : linux_path_(linux_path(link)) {
    linux_call(LinuxCall::Symlink, linux_path(target).c_str(), linux_path_.c_str());
}

SymbolicLink::~SymbolicLink() {
    try_linux_call(LinuxCall::Unlink, linux_path_.c_str(), nullptr);
}

void limit_file_size(uint64_t bytes) {
    constexpr uint64_t kFileTooLargeSignal = 25;
    constexpr uint64_t kFileSizeLimit = 1;
    constexpr uint64_t kSignalSetSize = 8;
    const uint64_t ignore[4] = {1};
    const uint64_t limits[2] = {bytes, bytes};
    linux_call(LinuxCall::SignalAction, kFileTooLargeSignal, &ignore, 0, kSignalSetSize);
    linux_call(LinuxCall::SetLimit, kFileSizeLimit, &limits);
}

bool can_act_for_other_user() {
    return runs_on_linux_kernel() && try_linux_call(LinuxCall::EffectiveUser) == 0;
}

// What the calls that set ids take for one to be left as it is.
constexpr uint64_t kUnchangedId = ~uint32_t{0};

void give_to_other_user(const std::string& path, Handing what) {
    const uint64_t owner = what == Handing::Group ? kUnchangedId : kOtherUser;
    const uint64_t group = what == Handing::Owner ? kUnchangedId : kOtherUser;
    linux_call(LinuxCall::LinkOwner, linux_path(path).c_str(), owner, group);
}

void give_to_group(const std::string& path, uint32_t group) {
    linux_call(LinuxCall::LinkOwner, linux_path(path).c_str(), kUnchangedId, uint64_t{group});
}

Fifo::Fifo(const std::string& path) : linux_path_(linux_path(path)) {
    constexpr uint64_t kFifo = 0010000;
    constexpr uint64_t kAnyoneReadsAndWrites = 0666;
    linux_call(LinuxCall::MakeNode, linux_path_.c_str(), kFifo | kAnyoneReadsAndWrites);
}

Fifo::~Fifo() {
    try_linux_call(LinuxCall::Unlink, linux_path_.c_str(), nullptr);
}

void change_mode(const std::string& path, uint32_t mode) {
    linux_call(LinuxCall::ChangeMode, linux_path(path).c_str(), uint64_t{mode});
}

void make_hard_link(const std::string& existing, const std::string& link) {
    linux_call(LinuxCall::Link, linux_path(existing).c_str(), linux_path(link).c_str());
}

constexpr uint64_t kRoot = 0;

// The real ids change too, as access tests go by them. The saved ones take them back.
ActingAsOtherUser::ActingAsOtherUser() {
    linux_call(LinuxCall::SetGroupIds, uint64_t{kOtherUser}, uint64_t{kOtherUser}, kUnchangedId);
    linux_call(LinuxCall::SetIds, uint64_t{kOtherUser}, uint64_t{kOtherUser}, kUnchangedId);
}

ActingAsOtherUser::~ActingAsOtherUser() {
    try_linux_call(LinuxCall::SetIds, kRoot, kRoot, kUnchangedId);
    try_linux_call(LinuxCall::SetGroupIds, kRoot, kRoot, kUnchangedId);
}

LinuxStatus linux_status(const std::string& path) {
    // The kernel's stat record on x86-64: the mode and the owner follow two 64-bit fields and the
    // 64-bit link count.
    constexpr size_t kRecordSize = 144;
    constexpr size_t kModeOffset = 24;
    constexpr size_t kOwnerOffset = 28;
    constexpr size_t kGroupOffset = 32;
    alignas(8) unsigned char record[kRecordSize] = {};
    linux_call(LinuxCall::LinkStatus, linux_path(path).c_str(), record);
    LinuxStatus status;
    std::memcpy(&status.mode, record + kModeOffset, sizeof status.mode);
    std::memcpy(&status.owner, record + kOwnerOffset, sizeof status.owner);
    std::memcpy(&status.group, record + kGroupOffset, sizeof status.group);
    return status;
}

std::vector<std::string> names_after(const std::string& temp_name, int count) {
    constexpr std::string_view kDigits = "0123456789abcdefghijklmnopqrstuv";
    constexpr size_t kCounterStart = 3 + 7;
    const size_t leaf = temp_name.find_last_of("/\\") + 1;
    const size_t counter_start = leaf + kCounterStart;
    const size_t dot = temp_name.find('.', counter_start);
    uint32_t counter = 0;
    for (size_t i = counter_start; i < dot; ++i) {
        counter = counter * kDigits.size() + kDigits.find(temp_name[i]);
    }
    std::vector<std::string> names;
    for (int step = 1; step <= count; ++step) {
        std::string digits;
        for (uint32_t value = counter + step; value != 0; value /= kDigits.size()) {
            digits.insert(0, 1, kDigits[value % kDigits.size()]);
        }
        names.push_back(temp_name.substr(0, counter_start) + digits + temp_name.substr(dot));
    }
    return names;
}

StuckFile::StuckFile(const std::string& folder)
    : path_(folder + "/" + kStuckName), stream_(std::fopen(path_.c_str(), "w")) {
    if (!stream_) throw std::runtime_error("cannot create " + path_);
}

StuckFile::~StuckFile() {
    std::fclose(stream_);
}

}  // namespace test
