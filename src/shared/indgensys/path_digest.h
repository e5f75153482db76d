// Short stand-ins for long paths.
#pragma once

#include <array>
#include <cstdint>

#include "shared/gen_alloc.h"

uint32_t gen_strhash_rot7(const char* text);

// A file name of fewer than `max` characters: a hash, of the tail or of the whole path, and the
// path's tail. Null when `max` leaves no room for a tail.
HookText gen_shortname(const char* path, int32_t max, bool hash_tail);
HookText gen_shortname64(const char* path);

using PathSignature = std::array<uint32_t, 3>;

// Of the full path. Valid until the next call.
const PathSignature* gen_path_signature(const char* path);
const PathSignature* gen_file_signature(const char* path);  // another name for it
HookPtr<PathSignature> gen_copy_signature(const PathSignature* signature);
// False when either is null.
bool gen_same_signature(const PathSignature* a, const PathSignature* b);
