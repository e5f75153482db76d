// The name that messages carry and the path from which the installation's directories are derived.
// Both are null until gen_init has run.
#pragma once

const char* gen_getprogname();
const char* recorded_program_path();

// Each stores a copy; the current value is a valid argument.
void gen_setprogname(const char* name);
void gen_setprogpath(const char* path);
