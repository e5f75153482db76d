// Copying and comparing files, byte for byte.
#pragma once

#include <string_view>

#include "shared/indgen/file_open.h"

// Each gives 0, or -1 with errno. A copy that fails before it is complete leaves the destination
// as it was, and nothing new beside it. A copy puts itself in the destination's place as
// staged_file.h tells, a new one with its owner's read and write permissions alone. All but the
// raw form then give it the source's mode, never its set-id bits. A destination that its owner has
// protected from writing is refused, and so is one that leads through what another user put in a
// shared folder, with an error that names it (refuse_planted_entry).
int gen_copy_file_raw(const char* src, const char* dst);
int gen_copy_file(const char* src, const char* dst);
int gen_copy_file_with_mode(const char* src, const char* dst);
// Also replaces a destination that its owner protected from writing, or a pipe that nobody reads,
// by a new file; what another user put in a shared folder stays refused.
int gen_copy_file_force(const char* src, const char* dst);

// 0 for the same contents, 1 for different ones, -1 on failure.
int gen_compare_files(const char* a, const char* b);

// Copies the source, whose start may have been read. False, with errno, unless all of it arrived.
bool copy_and_close(const OwnedDescriptor& source, OwnedDescriptor target,
                    std::string_view already_read = {});
