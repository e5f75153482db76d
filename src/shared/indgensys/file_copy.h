// Copying and comparing files, byte for byte.
#pragma once

#include <string_view>

#include "shared/indgen/file_open.h"

// Each gives 0, or -1 with errno. A source that cannot be read at all, or is the destination
// itself, leaves the destination as it was; a later failure removes it. All but the raw form copy
// the mode.
int gen_copy_file_raw(const char* src, const char* dst);
int gen_copy_file(const char* src, const char* dst);
int gen_copy_file_with_mode(const char* src, const char* dst);
// Removes a destination that cannot be overwritten.
int gen_copy_file_force(const char* src, const char* dst);

// 0 for the same contents, 1 for different ones, -1 on failure.
int gen_compare_files(const char* a, const char* b);

// Copies the source, whose start may have been read. False, with errno, unless all of it arrived.
bool copy_and_close(const OwnedDescriptor& source, OwnedDescriptor target,
                    std::string_view already_read = {});
