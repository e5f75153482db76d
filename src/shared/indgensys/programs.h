// Finding program files, the library's own among them.
#pragma once

#include "shared/gen_alloc.h"

// 1 for a file, 0 for a directory, -1 for nothing. A name without an extension is given ".exe".
int gen_is_program_file(const char* path);

// A bare name is looked for in the program directory, if asked, and then along PATH. The result
// keeps the name as it was given, and with `full` has its directory as a full path.
HookText gen_findprogram(const char* name, bool search_progdir, bool full);
HookText gen_findprogramdir(const char* name, bool search_progdir, bool full);

// The directory of the path that gen_init was given. Null, with one warning, while that is unknown.
const char* gen_getprogdir();
const char* gen_getbindir();  // another name for it
void gen_setprogdir(const char* path);
HookText gen_getprogdir_file(const char* name);
// The program's name in that directory.
const char* gen_getprogpath();

// Warns once, under the getter's name, that it has no program path to go by.
void warn_of_unknown_program(const char* getter, bool* warned);
