// The volumes that files lie on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// The serial number of the volume that the system is installed on, and of the working directory's.
std::optional<uint32_t> system_volume_serial();
std::optional<uint32_t> current_volume_serial();

// The bytes that this process may still use on the volume of a path, which need not exist.
std::optional<uint64_t> volume_free_bytes(const char* path);

// The type of the volume with this drive or share root, such as "NTFS". Linux has no such roots.
std::optional<std::string> volume_type(const char* root);

}  // namespace platform
