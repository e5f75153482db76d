// A block of `amd` chips: their commands, and the addresses that unlock them.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>

#include "services/flash/driver_jedec/einfo.h"
#include "services/flash/driver_jedec/flash_bank.h"

enum class AmdCommand : uint8_t {
    Unlock1 = 0xAA,
    Unlock2 = 0x55,
    Reset = 0xF0,
    Autoselect = 0x90,
    CfiQuery = 0x98,
    ReadStatus = 0x70,
    EraseSetup = 0x80,
    EraseBlock = 0x30,
    Program = 0xA0,
    WriteToBuffer = 0x25,
    ProgramBuffer = 0x29,
    EnterBypass = 0x20,
    EnterDynamicBits = 0xE0,
    EnterLockRegister = 0x40,
    EnterPersistentBits = 0xC0,
    Exit1 = 0x90,  // two cycles leave any of the entered modes
    Exit2 = 0x00,
    UnlockSector = 0x70,
};

// Where most chips want the two unlock cycles, in chip addresses.
inline constexpr uint16_t kAmdUnlock1 = 0x555;
inline constexpr uint16_t kAmdUnlock2 = 0x2AA;

struct AmdUnlockAddresses {
    uint64_t u1 = 0;
    uint64_t u2 = 0;
};

// Whether the detect option `cmd_mask` applies to a command word.
enum class CmdMask { Apply, Ignore };

// The value in every chip's lane, as the record's `repeat_cmd_bytes` and `cmd_mask` want it.
constexpr uint64_t amd_command_word(const arch_info& chip, uint64_t value, uint8_t device_bits,
                                    uint8_t chip_bits, bool byte_swap, CmdMask mask) {
    const uint8_t lane_bits = chip.repeat_cmd_bytes ? 8 : chip_bits;
    const uint64_t word = make_cmd_word(value, device_bits, lane_bits, byte_swap);
    return mask == CmdMask::Apply ? word & chip.cmd_mask : word;
}

struct AmdBlock : FlashBlock {
    struct Cycle {
        uint64_t address;
        AmdCommand command;
    };

    static std::optional<AmdBlock> open(uint64_t bi, int32_t block, einfo* e);

    uint64_t word(uint64_t value, CmdMask mask = CmdMask::Apply) const {
        return amd_command_word(chip, value, device_bits, chip_bits, chip.byte_swap, mask);
    }
    uint64_t word(AmdCommand command, CmdMask mask = CmdMask::Apply) const {
        return word(static_cast<uint8_t>(command), mask);
    }
    uint64_t erasedWord() const { return low_bits(device_bits); }

    // Writes every cycle, also after one has failed.
    void send(std::initializer_list<Cycle> cycles, CmdMask mask, einfo* e) const;
    // The two unlock cycles, then `command` at the first unlock address.
    void sendUnlocked(AmdUnlockAddresses at, AmdCommand command, CmdMask mask, einfo* e) const;
    void reset(einfo* e = nullptr) const;

    AmdUnlockAddresses unlock;           // from the bank or the block, as the chip record says
    AmdUnlockAddresses unlock_in_block;  // from the block, whatever it says
};

// Bytes from one unlock address of a chip to the next.
inline uint32_t amd_addr_unit(const FlashBank& bank) {
    return bank.addressUnit();
}

// The byte offset of unlock address 1 or 2, which wraps at 64 KiB.
uint16_t amd_unlock_addr(const FlashBank& bank, int which);

// Whether any chip protects the block. Leaves the chips in autoselect mode.
bool amd_block_protected(const AmdBlock& block, einfo* e);

// Lifts the block's protection, if it has any and the host allows that. A block that stays
// protected is a failure: "Block %d locked" where nothing may or can lift it. Persistent
// protection is lifted for all blocks at once, and set again on the others. Answers whether the
// block may be erased or programmed, also to a caller that wants no report.
bool amd_unlock_block(const AmdBlock& block, einfo* e);
