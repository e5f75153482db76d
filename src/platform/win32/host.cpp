#include "platform/host.h"

#include <winsock2.h>

#include <lmcons.h>
#include <shlobj.h>
#include <windows.h>

#include "platform/socket_library.h"
#include "platform/win32/system_function.h"

namespace platform {
namespace {

constexpr int kHostNameSize = 256;
constexpr const char* kShell = "Shell32.dll";

// Runs a query with the sockets library started.
template <typename Query>
std::optional<std::string> with_sockets(Query query) {
    if (!start_sockets(kSockets1_1)) return std::nullopt;
    std::optional<std::string> answer = query();
    stop_sockets();
    return answer;
}

bool special_folder_path(char* path) {
    const auto get =
        system_function<decltype(SHGetSpecialFolderPathA)>(kShell, "SHGetSpecialFolderPathA");
    return get && get(nullptr, path, CSIDL_APPDATA, TRUE);
}

bool special_folder_location(char* path) {
    const auto locate =
        system_function<decltype(SHGetSpecialFolderLocation)>(kShell, "SHGetSpecialFolderLocation");
    const auto path_of =
        system_function<decltype(SHGetPathFromIDListA)>(kShell, "SHGetPathFromIDListA");
    const auto get_allocator = system_function<decltype(SHGetMalloc)>(kShell, "SHGetMalloc");
    LPITEMIDLIST location = nullptr;
    if (!locate || !path_of || FAILED(locate(nullptr, CSIDL_APPDATA, &location))) return false;
    const bool found = path_of(location, path);
    if (IMalloc* allocator = nullptr; get_allocator && SUCCEEDED(get_allocator(&allocator))) {
        allocator->Free(location);
        allocator->Release();
    }
    return found;
}

}  // namespace

std::optional<WindowsVersion> windows_version() {
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version;
    if (!GetVersionExA(&version)) return std::nullopt;
    return WindowsVersion{version.dwPlatformId, version.dwMajorVersion, version.dwMinorVersion,
                          version.szCSDVersion};
}

int32_t processor_count() {
    SYSTEM_INFO system{};
    GetNativeSystemInfo(&system);
    return static_cast<int32_t>(system.dwNumberOfProcessors);
}

uint64_t physical_memory() {
    MEMORYSTATUS memory{};
    GlobalMemoryStatus(&memory);
    return memory.dwTotalPhys;
}

std::optional<std::string> user_name() {
    char name[UNLEN + 1] = {};
    DWORD size = sizeof name;
    if (!GetUserNameA(name, &size) || size == 0) return std::nullopt;
    return name;
}

std::optional<std::string> account_name(int64_t /*user*/) {
    return std::nullopt;
}

std::optional<std::string> application_data_directory() {
    char path[MAX_PATH] = {};
    if (!special_folder_path(path) && !special_folder_location(path)) return std::nullopt;
    return path;
}

std::optional<std::string> host_name() {
    return with_sockets([]() -> std::optional<std::string> {
        char name[kHostNameSize + 1] = {};
        if (gethostname(name, kHostNameSize) != 0) return std::nullopt;
        return name;
    });
}

std::optional<std::string> official_host_name(const char* name) {
    return with_sockets([&]() -> std::optional<std::string> {
        const hostent* host = gethostbyname(name);
        if (!host || !host->h_name) return std::nullopt;
        return host->h_name;
    });
}

}  // namespace platform
