// Stream calls that report their own failures, and raw input and output on descriptors. `name` and
// `description` serve only the messages, and may be null.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// These end the program when they fail.
FILE* gen_safe_fopen(const char* path, const char* description, const char* mode);
void gen_safe_fseek(const char* name, FILE* stream, int32_t offset, int whence);
void gen_safe_fseek64(const char* name, FILE* stream, int64_t offset, int whence);

// The number of items. Reading none, or writing fewer than all, is reported; a null buffer is -1.
int32_t gen_safe_fread(const char* name, void* buffer, uint32_t size, uint32_t count, FILE* stream);
int64_t gen_safe_fread64(const char* name, void* buffer, uint64_t size, uint64_t count,
                         FILE* stream);
int32_t gen_safe_fwrite(const char* name, const void* data, uint32_t size, uint32_t count,
                        FILE* stream);
int64_t gen_safe_fwrite64(const char* name, const void* data, uint64_t size, uint64_t count,
                          FILE* stream);

// Gives the buffer, whatever was read. For a null one it is a new block that the caller frees.
void* gen_safe_fread_alloc(const char* name, FILE* stream, void* buffer, uint32_t size);

int gen_safe_fclose(const char* name, const char* description, FILE* stream);

// One read or write. A count beyond 32 bits is reported, and cut to its low 32.
int64_t gen_read(int descriptor, void* buffer, uint64_t count);
int64_t gen_write(int descriptor, const void* data, uint64_t count);

inline constexpr size_t kFileBlockSize = 8192;

// As many reads or writes as it takes. Only the end of the file makes a count fall short; -1 and
// false are failures, with errno.
int64_t read_fully(int descriptor, void* buffer, uint64_t count);
bool write_fully(int descriptor, const void* data, uint64_t count);
