#include "support/file_faults.h"

#include <stdexcept>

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

enum class LinuxCall : int64_t { SignalAction = 13, Unlink = 87, Symlink = 88, SetLimit = 160 };

// Wine offers none of these calls, but lets a program make them itself.
template <typename A, typename B>
int64_t try_linux_call(LinuxCall call, A a, B b, uint64_t fourth = 0) {
    auto result = static_cast<int64_t>(call);
    asm volatile("mov %[fourth], %%r10; syscall"
                 : "+a"(result)
                 : "D"(a), "S"(b), "d"(nullptr), [fourth] "r"(fourth)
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
    linux_call(LinuxCall::SignalAction, kFileTooLargeSignal, &ignore, kSignalSetSize);
    linux_call(LinuxCall::SetLimit, kFileSizeLimit, &limits);
}

StuckFile::StuckFile(const std::string& folder)
    : path_(folder + "/" + kStuckName), stream_(std::fopen(path_.c_str(), "w")) {
    if (!stream_) throw std::runtime_error("cannot create " + path_);
}

StuckFile::~StuckFile() {
    std::fclose(stream_);
}

}  // namespace test
