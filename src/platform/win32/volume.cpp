#include "platform/volume.h"

#include <windows.h>

namespace platform {
namespace {

constexpr DWORD kVolumePathSize = 1024;

std::optional<uint32_t> volume_serial(const char* root) {
    DWORD serial = 0;
    if (!GetVolumeInformationA(root, nullptr, 0, &serial, nullptr, nullptr, nullptr, 0)) {
        return std::nullopt;
    }
    return serial;
}

}  // namespace

std::optional<uint32_t> system_volume_serial() {
    return volume_serial("C:\\");
}

std::optional<uint32_t> current_volume_serial() {
    return volume_serial(nullptr);
}

std::optional<uint64_t> volume_free_bytes(const char* path) {
    char volume[kVolumePathSize] = {};
    ULARGE_INTEGER available{};
    if (!GetVolumePathNameA(path, volume, sizeof volume) ||
        !GetDiskFreeSpaceExA(volume, &available, nullptr, nullptr)) {
        return std::nullopt;
    }
    return available.QuadPart;
}

std::optional<std::string> volume_type(const char* root) {
    char type[MAX_PATH + 1] = {};
    if (!GetVolumeInformationA(root, nullptr, 0, nullptr, nullptr, nullptr, type, sizeof type)) {
        return std::nullopt;
    }
    return type;
}

}  // namespace platform
