// Testing, making and removing directories. Making and removing give 0, or -1 with errno.
#pragma once

#include <cstdint>

inline constexpr uint32_t kDefaultDirectoryMode = 0755;

// 1 or 0, and -1 for a null or empty path.
int gen_isdir(const char* path);
int gen_isdir_in(const char* dir, const char* name);

int gen_plain_mkdir(const char* path);
// A directory that is already there counts as made. Windows ignores the mode.
int gen_mkdir(const char* path, uint32_t mode);
// With its parents. The second form is also true for an empty path.
int gen_mkdir_p(const char* path, uint32_t mode);
bool gen_mkdir_p_ok(const char* path, uint32_t mode);

// These remove all that they can, and give -1 if anything is left. A link or junction is removed
// and never followed, even when it is `dir` itself: such a directory cannot be emptied.
int gen_rmtree(const char* dir, bool remove_self);
int gen_rmdir_all(const char* dir);
int gen_empty_dir(const char* dir);
