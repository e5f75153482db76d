// A window of a file in memory.
#pragma once

#include <cstdint>

#include "platform/handle.h"
#include "platform/mapping.h"

// The view starts at a boundary at or below the offset asked for, and its length counts from there.
using gen_map_record = platform::MappedView;

// Give the address of the byte at `offset` and a record for gen_unmap_file, or null for both. A
// window beyond the end extends the file, or fails if that is read-only. The view does not need the
// file to stay open.
void* gen_map_handle(platform::Handle handle, uint64_t length, uint64_t offset, bool read_only,
                     bool copy_on_write, gen_map_record** record);
void* gen_map_file(const char* path, uint64_t length, uint64_t offset, bool read_only,
                   bool copy_on_write, gen_map_record** record);

// Frees the record as well. Gives 0 or -1.
int gen_unmap_file(gen_map_record* record);
