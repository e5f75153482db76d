// Words on a bus that several chips share. A command goes to all of them at once, repeated in each
// chip's lane; a status bit is tested in all of them with a word made the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

inline constexpr uint8_t kErasedByte = 0xFF;
inline constexpr uint8_t kStatusReady = 0x80;  // the same bit in every command set

constexpr uint64_t low_bits(unsigned count) {
    return count < 64 ? (uint64_t{1} << count) - 1 : ~uint64_t{0};
}

constexpr uint32_t low32(uint64_t value) {
    return static_cast<uint32_t>(value);
}

constexpr uint32_t high32(uint64_t value) {
    return static_cast<uint32_t>(value >> 32);
}

// The low `bits` of `value` with their bytes in reverse order.
constexpr uint64_t reverse_bytes(uint64_t value, unsigned bits) {
    uint64_t reversed = 0;
    for (unsigned shift = 0; shift < bits; shift += 8) {
        reversed = reversed << 8 | (value >> shift & 0xFF);
    }
    return reversed;
}

constexpr bool is_supported_bus(int32_t device_bits, int32_t chip_bits) {
    switch (device_bits) {
        case 8: return chip_bits == 8;
        case 16:
        case 64: return chip_bits == 8 || chip_bits == 16;
        case 32: return chip_bits == 8 || chip_bits == 16 || chip_bits == 32;
        default: return false;
    }
}

// `cmd` in every chip's lane, byte-reversed there if `swap`. 0 for an unsupported bus.
constexpr uint64_t make_cmd_word(uint64_t cmd, uint8_t device_bits, uint8_t chip_bits, bool swap) {
    if (device_bits == 8) return cmd;
    if (!is_supported_bus(device_bits, chip_bits)) return 0;
    const uint64_t lane = swap ? reverse_bytes(cmd, chip_bits) : cmd & low_bits(chip_bits);
    uint64_t word = 0;
    for (unsigned shift = 0; shift < device_bits; shift += chip_bits) word |= lane << shift;
    return word;
}

constexpr uint16_t make_cmd_word16(uint64_t cmd, uint8_t chip_bits, bool swap) {
    return static_cast<uint16_t>(make_cmd_word(cmd, 16, chip_bits, swap));
}

constexpr uint32_t make_cmd_word32(uint64_t cmd, uint8_t chip_bits) {
    return static_cast<uint32_t>(make_cmd_word(cmd, 32, chip_bits, false));
}

constexpr uint64_t make_cmd_word64(uint64_t cmd, uint8_t chip_bits) {
    return make_cmd_word(cmd, 64, chip_bits, false);
}

constexpr bool make_cmd_word_selftest() {
    return make_cmd_word(0x90, 32, 8, false) == 0x90909090 &&
           make_cmd_word(0xFF, 64, 16, false) == 0x00FF00FF00FF00FF &&
           make_cmd_word(0xBEEF, 16, 16, false) == 0xBEEF;
}

constexpr bool all_set(uint64_t word, uint64_t pattern) {
    return (word & pattern) == pattern;
}

// The number that a target stores as the `size` bytes at the front of `bytes`. Where `bytes` ends
// early, the missing ones are those of the word `rest`.
constexpr uint64_t word_from_bytes(std::span<const uint8_t> bytes, size_t size, bool big_endian,
                                   uint64_t rest = ~uint64_t{0}) {
    uint64_t word = 0;
    for (size_t i = 0; i < size; ++i) {
        const size_t shift = 8 * (big_endian ? size - 1 - i : i);
        word |= (i < bytes.size() ? bytes[i] : rest >> shift & 0xFF) << shift;
    }
    return word;
}
