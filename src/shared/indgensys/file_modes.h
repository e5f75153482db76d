// Permission bits. Windows keeps only whether the owner may write. Each call gives the mode that
// the file had, or 0 when it cannot be asked.
#pragma once

#include <cstdint>

// Where *mode_io is 0 it becomes the file's mode, or 0664 for want of one.
uint32_t gen_getmode(const char* path, uint32_t* mode_io);
// Gives the source's mode.
uint32_t gen_copymode(const char* dst, const char* src);

// These change `mode`, or the file's own for 0, and apply the result.
uint32_t gen_chmod_clear_read(const char* path, uint32_t mode);
uint32_t gen_chmod_clear_write(const char* path, uint32_t mode);
uint32_t gen_chmod_owner_write_only(const char* path, uint32_t mode);
// What is added, is added for the owner and the group.
uint32_t gen_chmod_add_read(const char* path, uint32_t mode);
uint32_t gen_chmod_add_write(const char* path, uint32_t mode);
uint32_t gen_chmod_add_readwrite(const char* path, uint32_t mode);
uint32_t gen_chmod_add_exec(const char* path);
