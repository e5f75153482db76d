// The MD5 message digest of RFC 1321, computed piece by piece.
#pragma once

#include <cstdint>

inline constexpr uint32_t kMd5BlockSize = 64;
inline constexpr uint32_t kMd5DigestSize = 16;

struct Md5Context {
    uint32_t state[4] = {};
    uint64_t bit_count = 0;
    uint8_t block[kMd5BlockSize] = {};
};

void md5_init(Md5Context* context);
void md5_update(Md5Context* context, const void* bytes, uint32_t length);
// Leaves the context all zeros.
void md5_final(uint8_t digest[kMd5DigestSize], Md5Context* context);

// The compression function.
void md5_transform(uint32_t state[4], const uint8_t block[kMd5BlockSize]);
