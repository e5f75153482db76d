#include "platform/mapping.h"

#include <windows.h>

#include "platform/win32/native_handle.h"

namespace platform {

uint64_t mapping_granularity() {
    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    return system.dwAllocationGranularity;
}

std::optional<MappedView> map_view(Handle file, const MapRequest& request) {
    const ULARGE_INTEGER start{.QuadPart = request.offset};
    const ULARGE_INTEGER end{.QuadPart = request.offset + request.length};
    const HANDLE mapping = CreateFileMappingA(native_handle(file), nullptr,
                                              request.read_only ? PAGE_READONLY : PAGE_READWRITE,
                                              end.HighPart, end.LowPart, nullptr);
    if (!mapping) return std::nullopt;

    // FILE_MAP_COPY means copy-on-write only when it stands alone.
    const DWORD shared = request.read_only ? FILE_MAP_READ : FILE_MAP_READ | FILE_MAP_WRITE;
    void* base = MapViewOfFile(mapping, request.copy_on_write ? FILE_MAP_COPY : shared,
                               start.HighPart, start.LowPart, request.length);
    CloseHandle(mapping);
    if (!base) return std::nullopt;
    return MappedView{base, request.length};
}

bool unmap_view(const MappedView& view) {
    return UnmapViewOfFile(view.base);
}

}  // namespace platform
