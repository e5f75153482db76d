// What is known about a file and its volume, and 64-bit positions in files. Failure is -1, with
// errno.
#pragma once

#include <cstdint>
#include <cstdio>

#include "platform/file.h"

// Times are in seconds.
struct gen_stat_record {
    uint64_t device = 0;
    uint32_t mode = 0;
    int32_t links = 0;
    int32_t user = 0;
    int32_t group = 0;
    uint64_t special_device = 0;
    uint32_t size32 = 0;  // the low half of size
    uint32_t reserved32[2] = {};
    int64_t access_time = 0;
    int64_t modification_time = 0;
    int64_t change_time = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    uint64_t reserved64 = 0;

    bool isDirectory() const { return (mode & kModeTypeMask) == kModeDirectory; }
    bool isRegular() const { return (mode & kModeTypeMask) == kModeRegular; }
};

// After a failure the record is all zero.
int gen_stat(const char* path, gen_stat_record* record);
int gen_fstat(int descriptor, gen_stat_record* record);
void gen_stat_convert(gen_stat_record* record, const platform::FileStatus& status);
int64_t gen_file_size64(const char* path);

int64_t gen_ftell64(FILE* stream);
int gen_fseek64(FILE* stream, int64_t offset, int whence);
int64_t gen_lseek64(int descriptor, int64_t offset, int whence);

// Always -1.
int gen_unsupported_file_op(const void* a, const void* b);

// A number that tells this machine's system volume from others. Stores 0 when there is none.
bool gen_volume_serial(uint64_t* serial);

// The file modules' own place for a breakpoint, and their stand-in for the free hook during exit.
int gen_debug_tag_file(const char* tag);
void* gen_free_noop_file(void* block);
