// A bank and a block as one operation sees them: the host's answers, fetched once and checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "services/flash/driver_jedec/arch_info.h"
#include "services/flash/driver_jedec/command_word.h"
#include "services/flash/driver_jedec/einfo.h"

inline constexpr char kNoBaseAddressText[] = "The flash bank has no base address";

// A chip wired to half its width takes one more address line, so its addresses lie twice as far
// apart.
constexpr uint32_t address_factor(int32_t chip_bits, DeviceInterface fdi) {
    const bool half_width = (chip_bits == 8 && fdi == DeviceInterface::X8X16) ||
                            (chip_bits == 16 && fdi == DeviceInterface::X16X32);
    return half_width ? 2 : 1;
}

// Chips side by side, for widths that the host may not know yet.
constexpr int32_t chips_on_bus(int32_t device_bits, int32_t chip_bits) {
    return chip_bits > 0 ? device_bits / chip_bits : 1;
}

// Bytes of the target's address space, from `start` on.
struct AddressRange {
    uint64_t start = 0;
    uint64_t size = 0;

    // Also for ranges that would run past the top of the address space. An offset below the
    // start wraps around to one past any size.
    bool holds(const AddressRange& inner) const {
        const uint64_t offset = inner.start - start;
        return offset <= size && inner.size <= size - offset;
    }
};

struct FlashBank {
    // None, with the reason in `e`, unless the widths are those of a supported bus: a bank that
    // has not been detected has none.
    static std::optional<FlashBank> open(uint64_t bi, einfo* e);

    uint32_t interleave() const { return device_bits / chip_bits; }
    uint32_t wordBytes() const { return device_bits / 8; }
    uint32_t chipBytes() const { return chip_bits / 8; }
    // Bytes from one address of a chip to the next, were it alone on the bus.
    uint32_t addressUnit() const { return chipBytes() * address_factor(chip_bits, chip.fdi); }
    // The part of one chip's write buffer that whole words fill and a count word can announce.
    uint32_t usableBufferBytes() const;
    // The same for all the chips on the bus together.
    uint32_t busBufferBytes() const { return usableBufferBytes() * interleave(); }

    // Whether the range may be programmed: it lies in the flash that the host's regions describe,
    // and starts on a word of the bus. An empty range always may. A bus that ignores its lowest
    // address lines would put a misaligned word over the bytes before it.
    bool checkRange(const AddressRange& range, einfo* e) const;

    // The value in every chip's lane, whatever options the chip record holds.
    uint64_t commandWord(uint64_t value) const {
        return make_cmd_word(value, device_bits, chip_bits, false);
    }
    // Every chip's ready bit in a status word. Chips whose bytes are `crossed` on the bus take
    // their commands with the bytes reversed, and show their status the same way.
    uint64_t readyMask(bool crossed = false) const {
        return make_cmd_word(kStatusReady, device_bits, chip_bits, crossed);
    }
    bool isReady(uint64_t status, bool crossed = false) const {
        return all_set(status, readyMask(crossed));
    }
    // The status byte of the chip in `lane`, counted from the lowest data lines.
    uint8_t statusByte(uint64_t status, uint32_t lane, bool crossed = false) const {
        const uint64_t word = status >> (lane * chip_bits) & low_bits(chip_bits);
        return static_cast<uint8_t>(crossed ? reverse_bytes(word, chip_bits) : word);
    }

    // One access as wide as the bus.
    uint64_t read(uint64_t address, einfo* e) const;
    void write(uint64_t address, uint64_t word, einfo* e) const;

    uint64_t bi = 0;
    uint64_t ti = 0;
    uint8_t device_bits = 0;  // the whole bus
    uint8_t chip_bits = 0;
    arch_info chip;
};

struct FlashBlock : FlashBank {
    static constexpr uint32_t kLockStatusIndex = 2;  // among the words the chips identify with

    // Also fails for a block whose address the host cannot give.
    static std::optional<FlashBlock> open(uint64_t bi, int32_t block, einfo* e);

    // Where the chips show in bit 0, while they identify themselves, that the block is locked.
    uint64_t lockStatusAddress() const {
        return address + kLockStatusIndex * addressUnit() * interleave();
    }
    uint64_t lockedMask() const { return commandWord(1); }

    // The same, and the range also lies in this block as the host gives it: an operation that
    // addresses the block programs nothing past it.
    bool checkRange(const AddressRange& range, einfo* e) const;

    int32_t number = 0;
    uint64_t address = 0;
};

// A block as the host describes it, and the flash that holds it.
struct BlockExtent {
    AddressRange flash;
    AddressRange block;
};

// The block, if it lies inside the flash that the host describes; none, with the reason in `e`
// (also when `e` is null), if it does not or has no address. A bank without a base address cannot
// place it: its block is then only held to the size of the flash. A request that stays within
// the answer makes no access past the flash, and no more work than the flash holds.
std::optional<BlockExtent> block_inside_flash(uint64_t bi, int32_t block, einfo* e);

// Whether `range` lies inside `flash`; reports it if not.
bool range_inside(const AddressRange& flash, const AddressRange& range, einfo* e);

// The bus-wide word at `offset` of `data` in the target's byte order; bytes past the end of the
// data count as erased. 0 on a bus that is not 8, 16, 32 or 64 bits wide.
uint64_t bank_buffer_word(uint64_t bi, std::span<const uint8_t> data, size_t offset);

bool is_erased(std::span<const uint8_t> data);
