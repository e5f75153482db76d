#include "platform/volume.h"

#include <sys/statvfs.h>

#include "platform/directory.h"
#include "platform/file.h"

namespace platform {
namespace {

std::optional<uint32_t> volume_serial(const char* path) {
    struct statvfs volume {};
    const auto status = file_status(path);
    if (!status || statvfs(path, &volume) != 0) return std::nullopt;
    // Not every file system has an id of its own; the device number at least lasts until a reboot.
    const auto id = static_cast<uint32_t>(volume.f_fsid);
    return id != 0 ? id : static_cast<uint32_t>(status->device);
}

}  // namespace

std::optional<uint32_t> system_volume_serial() {
    return volume_serial("/");
}

std::optional<uint32_t> current_volume_serial() {
    return volume_serial(".");
}

std::optional<uint64_t> volume_free_bytes(const char* path) {
    auto place = full_path(path);
    if (!place || !place->starts_with('/')) return std::nullopt;
    struct statvfs volume {};
    while (statvfs(place->c_str(), &volume) != 0) {
        if (place->size() == 1) return std::nullopt;
        place->resize(place->rfind('/', place->size() - 2) + 1);
    }
    return uint64_t{volume.f_bavail} * volume.f_frsize;
}

std::optional<std::string> volume_type(const char*) {
    return std::nullopt;
}

}  // namespace platform
