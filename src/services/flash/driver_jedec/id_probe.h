// What the command sets share when they read the ids of chips whose bus layout is only a guess.
#pragma once

#include <bit>
#include <cstdint>

#include "services/flash/driver_jedec/host_calls.h"

// The manufacturers whose chips need special treatment, named after it.
namespace manufacturer {
inline constexpr uint8_t kSectorUnlock = 0x1F;  // has a command that unlocks one `amd` block
inline constexpr uint8_t kSparseIds = 0x20;     // ids are not repeated; no usable `scs` buffer
inline constexpr uint8_t kLongIds = 0x89;       // has extended ids though its ids repeat
inline constexpr uint8_t kOwnUnlock = 0xC2;     // the probe that answers decides the bus layout
}  // namespace manufacturer

// Every JEDEC manufacturer id has odd parity.
constexpr bool odd_parity(uint8_t byte) {
    return std::popcount(byte) % 2 == 1;
}

// A guess at how a bank is wired.
struct IdProbe {
    uint8_t busBits() const { return static_cast<uint8_t>(chips * chip_bits); }

    // Errors are not asked for: an unreadable bank is simply not recognised.
    uint64_t read(uint64_t offset, uint32_t bits) const {
        return fd_target_read(ti, base + offset, static_cast<uint8_t>(bits), nullptr);
    }
    void write(uint64_t offset, uint64_t word) const {
        fd_target_write(ti, base + offset, busBits(), word, nullptr);
    }

    // Whether every chip but the first, whose lane lies at `offset`, shows `id` too.
    bool otherChipsShow(uint64_t offset, uint64_t id, uint64_t mask = ~uint64_t{0}) const {
        for (uint32_t lane = 1; lane < chips; ++lane) {
            if ((read(offset + lane * chip_bits / 8, chip_bits) & mask) != id) return false;
        }
        return true;
    }

    uint64_t ti = 0;
    uint64_t base = 0;
    uint32_t unit = 0;  // bytes from one id to the next
    uint8_t chips = 0;
    uint8_t chip_bits = 0;
};
