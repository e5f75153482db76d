// Reading a stream by line or by word, with no limit on their length.
//
// The readers that take a buffer and its size (empty and 0 before the first call) grow the buffer
// as needed and give a pointer into it, or null at the end of the stream.
#pragma once

#include <cstdint>
#include <cstdio>

#include "shared/gen_alloc.h"

// A line ends at LF, CR or CR LF, which is not stored.
char* gen_getline(FILE* stream, HookText* buffer, int32_t* size);

// Without blanks and tabs at either end. A comment runs from '#' to the end of the line.
char* gen_getline_trimmed(FILE* stream, HookText* buffer, int32_t* size, bool skip_empty,
                          bool strip_comments);

char* gen_getword(FILE* stream, HookText* buffer, int32_t* size);

// A line with its LF. Empty at the end of the stream, and null only for a null stream.
HookText gen_fgets_alloc(FILE* stream);
