// Views of a file in memory.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/handle.h"

namespace platform {

struct MappedView {
    void* base = nullptr;
    uint64_t length = 0;
};

struct MapRequest {
    // A multiple of mapping_granularity().
    uint64_t offset = 0;
    // 0 at offset 0 maps the whole file.
    uint64_t length = 0;
    // A file that is too short for the view is extended, unless it is read-only: then it fails.
    bool read_only = false;
    // Writes to the view stay in this process.
    bool copy_on_write = false;
};

uint64_t mapping_granularity();
// The view outlives the handle.
std::optional<MappedView> map_view(Handle file, const MapRequest& request);
bool unmap_view(const MappedView& view);

}  // namespace platform
