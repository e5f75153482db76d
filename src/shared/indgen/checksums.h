// 32-bit cyclic redundancy checks. Only gen_crc32 chooses a start value and inverts the result.
#pragma once

#include <cstdint>

// Most significant bit first, updating *crc.
void gen_crc32_msb_poly(const void* data, uint64_t size, uint32_t* crc, uint32_t polynomial);
void gen_crc32_msb(const void* data, uint64_t size, uint32_t* crc);

// Reflected: least significant bit first.
uint32_t gen_crc32_lsb_poly(const void* data, uint64_t size, uint32_t crc, uint32_t polynomial);
uint32_t gen_crc32_update(const void* data, uint64_t size, uint32_t crc);

// The CRC-32 of ISO-HDLC and Ethernet.
uint32_t gen_crc32(const void* data, uint64_t size);
