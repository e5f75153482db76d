// The working directory, and paths made absolute against it.
#pragma once

#include "shared/gen_alloc.h"

// Cached: a change that is not made through V_chdir shows only after gen_forget_cwd. Without a
// working directory this is the application-data directory, and without that the program ends.
const char* gen_getcwd();
void gen_forget_cwd();
const char* gen_curdir_name();

// From gen_getcwd, or from HOME for "~". A URL stays as it is.
HookText gen_abspath(const char* name);
// From the real working directory. A copy of the path when the system has no answer, or one of
// 1024 characters or more.
HookText gen_fullpath(const char* path);

// Also true for the directory itself. Compares the texts, ignoring case.
bool gen_path_is_under(const char* path, const char* dir);

// Whether the full paths are equal, ignoring case. The quick form trusts different last components.
bool gen_same_path(const char* a, const char* b);
bool gen_same_path_quick(const char* a, const char* b);
