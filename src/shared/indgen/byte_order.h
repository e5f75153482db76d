// Integers in a stated byte order. The calls that answer a bool are false for a null pointer.
#pragma once

#include <cstdint>

bool gen_put_u32(uint32_t value, void* bytes, bool big_endian);
bool gen_get_u32(const void* bytes, uint32_t* value, bool big_endian);

// Reverses the bytes of each unit. A buffer that is not whole units is reported and left alone.
bool gen_switch_endian(void* buffer, uint64_t buffer_size, uint64_t unit_size);

constexpr uint16_t gen_swap16(uint16_t value) {
    return __builtin_bswap16(value);
}

constexpr uint32_t gen_swap32(uint32_t value) {
    return __builtin_bswap32(value);
}

constexpr uint64_t gen_swap64(uint64_t value) {
    return __builtin_bswap64(value);
}
