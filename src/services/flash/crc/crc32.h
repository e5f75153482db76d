// The CRC-32 of IEEE 802.3, by a table that checksum agents also use in target RAM.
#pragma once

#include <array>
#include <cstdint>
#include <span>

using Crc32Table = std::array<uint32_t, 256>;

inline constexpr uint32_t kCrc32Start = 0xFFFFFFFF;

constexpr Crc32Table crc32_init_table() {
    constexpr uint32_t kReflectedPolynomial = 0xEDB88320;
    Crc32Table table{};
    for (uint32_t i = 0; i < table.size(); ++i) {
        uint32_t entry = i;
        for (int bit = 0; bit < 8; ++bit)
            entry = entry >> 1 ^ (entry & 1 ? kReflectedPolynomial : 0);
        table[i] = entry;
    }
    return table;
}

inline constexpr Crc32Table crc32_table = crc32_init_table();

// The running value after `data`, with no complement before or after.
uint32_t crc32_update(uint32_t crc, std::span<const uint8_t> data);
uint32_t crc32(std::span<const uint8_t> data);

// Of `count` copies of `byte`. The last answer is remembered.
uint32_t crc32_of_fill(int32_t count, uint8_t byte);

bool crc32_selftest();
