#include "platform/mapping.h"

#include <sys/mman.h>
#include <unistd.h>

#include "platform/file.h"

namespace platform {

uint64_t mapping_granularity() {
    return static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

std::optional<MappedView> map_view(Handle file, const MapRequest& request) {
    const auto status = file_status(file);
    if (!status) return std::nullopt;
    const auto size = static_cast<uint64_t>(status->size);
    const uint64_t end = request.offset + request.length;
    const uint64_t length = end == 0 ? size : request.length;

    // Touching a page beyond the end of the file would raise a signal.
    if (end > size && (request.read_only || resize_file(file, static_cast<int64_t>(end)) != 0)) {
        return std::nullopt;
    }
    const bool writable = !request.read_only || request.copy_on_write;
    void* base = mmap(nullptr, length, writable ? PROT_READ | PROT_WRITE : PROT_READ,
                      request.copy_on_write ? MAP_PRIVATE : MAP_SHARED, file,
                      static_cast<off_t>(request.offset));
    if (base == MAP_FAILED) return std::nullopt;
    return MappedView{base, length};
}

bool unmap_view(const MappedView& view) {
    return munmap(view.base, view.length) == 0;
}

}  // namespace platform
