// Copying and comparing files, byte for byte.
#pragma once

#include <string_view>

#include "shared/indgen/file_open.h"

// Each gives 0, or -1 with errno. A copy that fails leaves the destination as it was, and no
// partial copy behind: the copy takes the place of the destination once it is complete. All but
// the raw form copy the mode; the raw form keeps the mode of the file that it replaces. A device
// or pipe at the destination is written into.
int gen_copy_file_raw(const char* src, const char* dst);
int gen_copy_file(const char* src, const char* dst);
int gen_copy_file_with_mode(const char* src, const char* dst);
// Also replaces a destination that its owner protected from writing.
int gen_copy_file_force(const char* src, const char* dst);

// 0 for the same contents, 1 for different ones, -1 on failure.
int gen_compare_files(const char* a, const char* b);

// Copies the source, whose start may have been read. False, with errno, unless all of it arrived.
bool copy_and_close(const OwnedDescriptor& source, OwnedDescriptor target,
                    std::string_view already_read = {});
