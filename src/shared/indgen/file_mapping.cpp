#include "shared/indgen/file_mapping.h"

#include "shared/gen_alloc.h"
#include "shared/indgen/file_open.h"

void* gen_map_handle(platform::Handle handle, uint64_t length, uint64_t offset, bool read_only,
                     bool copy_on_write, gen_map_record** record) {
    *record = nullptr;
    if (handle == platform::kNoHandle || offset + length < offset) return nullptr;
    const uint64_t lead = offset % platform::mapping_granularity();
    const auto view = platform::map_view(handle, {.offset = offset - lead,
                                                  .length = length + lead,
                                                  .read_only = read_only,
                                                  .copy_on_write = copy_on_write});
    if (!view) return nullptr;
    *record = hook_allocate<gen_map_record>().release();
    **record = *view;
    return static_cast<char*>(view->base) + lead;
}

void* gen_map_file(const char* path, uint64_t length, uint64_t offset, bool read_only,
                   bool copy_on_write, gen_map_record** record) {
    const OwnedDescriptor file(gen_open(path, read_only ? kOpenRead : kOpenReadWrite, 0));
    const platform::Handle handle = file ? platform::file_handle(file.get()) : platform::kNoHandle;
    return gen_map_handle(handle, length, offset, read_only, copy_on_write, record);
}

int gen_unmap_file(gen_map_record* record) {
    const HookPtr<gen_map_record> owned(record);
    return record && platform::unmap_view(*record) ? 0 : -1;
}
