// Environment variables. One that is empty counts as not set. A value is valid until its variable
// is set again.
#pragma once

#include <cstddef>

const char* gen_getenv(const char* name);
const char* gen_getenv_default(const char* name, const char* fallback);
bool gen_setenv(const char* name, const char* value);

// Copies the next ';'-separated entry, cut to `max` characters, and gives the rest of the text;
// null when there is no entry. `out` holds max + 1 characters.
const char* gen_next_path_token(const char* text, char* out, size_t max);

void gen_prepend_progdir_to_path();
