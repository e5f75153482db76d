// Whole files: into memory, by line or word, and onto streams. Paths are looked up in the view.
#pragma once

#include <cstdint>
#include <cstdio>

#include "shared/gen_alloc.h"

// Reads at most `size` bytes and gives their number, or -1.
int64_t gen_read_file_into(const char* path, void* buffer, uint64_t size);

// Stores the file's bytes with a NUL after them, and their number if asked. Gives 0 or -1.
int gen_read_file(const char* path, HookText* data, uint32_t* length);

// A file that cannot be read, or is empty, ends the program.
HookText gen_read_file_or_exit(const char* path);
HookText gen_read_text_file_or_exit(const char* path);

// 0 also when the file cannot be opened.
int32_t gen_count_lines(const char* path);

// Null when there is no such file or it is empty.
HookText gen_file_first_line(const char* path);

// The first line of <dir>/<sub>/<name>, or else a copy of the fallback. Any of them may be null.
HookText gen_marker_file_line(const char* dir, const char* sub, const char* name,
                              const char* fallback);

// The runs between white space, in an array that ends with null and goes to gen_free_words. Null
// for an empty text or file, or on failure.
char** gen_split_words(const char* text, int32_t* count);
char** gen_read_words(const char* path, int32_t* count);
void gen_free_words(char** words, int32_t count);

// These give 0 once all of the data has been handed to the system, else -1.
// Appending refuses a file that leads through what another user put in a shared folder
// (refuse_planted_entry), a pipe that nobody reads at once, and one whose reader takes nothing
// after platform::kStalledPipeLimitMs with ETIMEDOUT.
int gen_append_to_file(const char* path, const char* format, ...);
int gen_copy_file_to_stream(const char* path, FILE* stream);
int gen_copy_text_file_to_stream(const char* path, FILE* stream);

inline constexpr int kCopyReadFailed = -1;
inline constexpr int kCopyWriteFailed = -2;

// Copies `count` bytes, or all that are left for a negative count. An odd count is followed by a
// padding byte, as archive members are, which is dropped. Gives 0 or one of the codes above.
int gen_copy_stream_bytes(FILE* in, FILE* out, int64_t count);
