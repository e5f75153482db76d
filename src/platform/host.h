// The machine that the library runs on, and its user.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

struct WindowsVersion {
    static constexpr uint32_t kFamily9x = 1;
    static constexpr uint32_t kFamilyNt = 2;

    uint32_t family = 0;
    uint32_t major = 0;
    uint32_t minor = 0;
    std::string service_pack;
};

// None on other systems.
std::optional<WindowsVersion> windows_version();

int32_t processor_count();
uint64_t physical_memory();

std::optional<std::string> user_name();
// The name of the account with that user id; none when it has none, and on Windows, which names
// the owners of files otherwise.
std::optional<std::string> account_name(int64_t user);
// Where the system keeps the user's settings; made if it is missing.
std::optional<std::string> application_data_directory();

std::optional<std::string> host_name();
// Asks name resolution, which may take a while.
std::optional<std::string> official_host_name(const char* name);

}  // namespace platform
