// Testing, removing, moving and dating files. An int result is 0, or -1 with errno, unless it says
// otherwise. Times are in seconds.
#pragma once

#include <cstddef>
#include <cstdint>

// Leaves errno alone.
bool gen_exists(const char* path);
// Links are not told apart from what they lead to: always false and -1.
bool gen_is_link(const char* path);
int gen_resolve_link(const char* path, char* buffer, size_t size);

// -1 also for a file of 4 GiB or more.
int64_t gen_file_size(const char* path);
int gen_truncate_file(const char* path, int64_t size);
int gen_ftruncate(int descriptor, int64_t size);

// Also a read-only file, but never a directory.
int gen_remove_file(const char* path);

// For the files directly in a directory. These go on past a failure, and then give -1.
int gen_remove_files(const char* dir);
int gen_remove_files_with_ext(const char* dir, const char* ext);
int gen_remove_files_except(const char* dir, const char* keep1, const char* keep2,
                            const char* keep3);
// The extension "*" moves every file.
int gen_move_files(const char* src_dir, const char* dst_dir, const char* ext);

// A rename replaces the destination, or else leaves both files as they were. It is not for
// directories. A move copies the file where it cannot be renamed.
int gen_rename(const char* src, const char* dst);
int gen_rename_transacted(const char* src, const char* dst);
int gen_move(const char* src, const char* dst);

// 1 or 0, and -1 when the first file is missing. Any file is newer than a missing one.
int gen_file_newer(const char* a, const char* b);
int gen_file_newer_than(const char* path, int64_t time);

// Creates the file, or dates it now.
int gen_touch(const char* path);
int gen_set_file_times(const char* path, int64_t access_time, int64_t modification_time, bool now);
// Leaves errno alone.
int gen_copy_file_times(const char* src, const char* dst);
