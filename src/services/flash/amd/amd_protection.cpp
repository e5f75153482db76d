// Querying and lifting the protection of a block.
#include <optional>
#include <vector>

#include "services/flash/amd/amd_block.h"
#include "services/flash/driver_jedec/chip_poll.h"
#include "services/flash/driver_jedec/host_calls.h"
#include "services/flash/driver_jedec/id_probe.h"

namespace {

using enum AmdCommand;

constexpr uint8_t kProtectedBit = 0x01;    // in autoselect mode
constexpr uint8_t kUnprotectedBit = 0x01;  // as a dynamic or persistent bit
constexpr uint8_t kNoPasswordBit = 0x04;   // in the lock register
constexpr int32_t kPersistentEraseSeconds = 3;

// Flash never returns a command as data, but a cache in front of it does.
bool behaves_like_ram(const AmdBlock& block, einfo* e) {
    const auto [u1, u2] = block.unlock_in_block;
    if (block.read(u1, e) != block.word(Autoselect) || failed(e)) return false;
    const uint64_t inverted = block.read(u2, e) ^ block.erasedWord();
    if (failed(e)) return false;
    block.write(u2, inverted, nullptr);
    return block.read(u2, e) == inverted;
}

// Whether every chip shows its manufacturer at the block's first word, as in autoselect mode.
bool shows_maker(const AmdBlock& block, einfo* e) {
    const auto lanes = [&](uint8_t value) {
        return make_cmd_word(value, block.device_bits, block.chip_bits, block.chip.byte_swap) &
               block.chip.cmd_mask;
    };
    return (block.read(block.address, e) & lanes(0xFF)) == lanes(block.chip.mid);
}

// Enters one of the protection modes and answers whether some chip lacks `bit` there. A failed
// access answers false, so that nothing is changed on its word.
bool enter_and_find_clear(const AmdBlock& block, AmdCommand mode, uint8_t bit, einfo* e) {
    block.sendUnlocked(block.unlock, mode, CmdMask::Apply, e);
    return !all_set(block.read(block.address, e), block.word(bit)) && !failed(e);
}

void leave_mode(const AmdBlock& block, einfo* e) {
    block.send({{block.address, Exit1}, {block.address, Exit2}}, CmdMask::Apply, e);
}

void clear_dynamic_bit(const AmdBlock& block, einfo* e) {
    if (enter_and_find_clear(block, EnterDynamicBits, kUnprotectedBit, e)) {
        block.send({{block.address, Program}}, CmdMask::Apply, e);
        block.write(block.address, block.word(kUnprotectedBit), e);
    }
    leave_mode(block, e);
}

bool is_password_protected(const AmdBlock& block, einfo* e) {
    const bool password = enter_and_find_clear(block, EnterLockRegister, kNoPasswordBit, e);
    leave_mode(block, e);
    return password;
}

// A block whose persistent bit some chip has set, with the bit of each chip as it reads.
struct PersistentBits {
    int32_t number = 0;
    uint64_t address = 0;
    uint64_t bits = 0;
};

// Of every block but the one to be unlocked; the chips must be showing their persistent bits.
// None, with the reason in `e`, when a block's bits cannot be read.
std::optional<std::vector<PersistentBits>> other_persistent_bits(const AmdBlock& block, einfo* e) {
    std::vector<PersistentBits> found;
    const uint64_t unprotected = block.word(kUnprotectedBit);
    const int32_t count = fd_f2_block_count(block.bi);
    for (int32_t number = 0; number < count; ++number) {
        if (number == block.number) continue;
        const uint64_t address = fd_f2_block_address(block.bi, number);
        if (address == kInvalidAddress) {
            report(e, EINFO_FAILED, "Block %d has no address", number);
            return std::nullopt;
        }
        const uint64_t bits = block.read(address, e) & unprotected;
        if (failed(e)) return std::nullopt;
        if (bits != unprotected) found.push_back({number, address, bits});
    }
    return found;
}

// Sets each chip's bit again where it was set; the chips must be showing their persistent bits.
void restore_persistent_bits(const AmdBlock& block, const std::vector<PersistentBits>& blocks,
                             einfo* e) {
    const uint64_t unprotected = block.word(kUnprotectedBit);
    for (const auto& [number, address, bits] : blocks) {
        if (failed(e)) return;
        // A chip sets the bit whatever the data of the second cycle, so both cycles go only to the
        // chips whose bit was set; the others see all ones, which is no command.
        uint64_t lanes = 0;
        for (uint32_t chip = 0; chip < block.interleave(); ++chip) {
            const uint64_t lane = low_bits(block.chip_bits) << (chip * block.chip_bits);
            if ((bits & lane) != (unprotected & lane)) lanes |= lane;
        }
        const uint64_t others = block.erasedWord() & ~lanes;
        block.write(address, (block.word(Program) & lanes) | others, e);
        block.write(address, others, e);
        const bool set = poll_chip(kPersistentEraseSeconds, e,
                                   [&] { return (block.read(address, e) & unprotected) == bits; });
        if (!set && !failed(e)) {
            report(e, EINFO_FAILED, "Unable to protect block %d again", number);
        }
    }
}

// The chips can only erase the persistent bits of all their blocks at once, so those of the other
// blocks are noted first and set again afterwards.
void erase_persistent_bits(const AmdBlock& block, einfo* e) {
    if (enter_and_find_clear(block, EnterPersistentBits, kUnprotectedBit, e)) {
        if (const auto others = other_persistent_bits(block, e)) {
            block.send({{block.address, EraseSetup}, {block.address, EraseBlock}}, CmdMask::Apply,
                       e);
            poll_chip(kPersistentEraseSeconds, e,
                      [&] { return block.read(block.address, e) == block.word(kUnprotectedBit); });
            restore_persistent_bits(block, *others, e);
        }
    }
    leave_mode(block, e);
}

void unlock_advanced(const AmdBlock& block, einfo* e) {
    block.reset();
    clear_dynamic_bit(block, e);
    const bool still_protected = amd_block_protected(block, e);
    block.reset();
    if (!still_protected) return;

    if (is_password_protected(block, e)) {
        report(e, EINFO_LOCKED, "Unable to unlock password protected block %d", block.number);
    } else if (!failed(e)) {
        erase_persistent_bits(block, e);
    }
}

void unlock_sector(const AmdBlock& block, einfo* e) {
    const auto [u1, u2] = block.unlock_in_block;
    block.write(u1, block.commandWord(static_cast<uint8_t>(Unlock1)), e);
    block.write(u2, block.commandWord(static_cast<uint8_t>(UnlockSector)), e);
}

}  // namespace

bool amd_block_protected(const AmdBlock& block, einfo* e) {
    block.reset();
    block.sendUnlocked(block.unlock_in_block, Autoselect, CmdMask::Apply, e);
    if (e != nullptr && !failed(e) && behaves_like_ram(block, e)) {
        report(e, EINFO_FAILED, "Cached memory error at address 0x%.8I64x",
               block.unlock_in_block.u1);
    }
    if (failed(e)) return false;
    // Asked in the block's own bank first, as chips of several banks want it. Chips that decode
    // their unlock addresses from more lines than the block's address leaves clear take the
    // command only at the bank's, and then show the ids of every block.
    if (block.chip.unlock_at_base && !shows_maker(block, e) && !failed(e)) {
        block.reset();
        block.sendUnlocked(block.unlock, Autoselect, CmdMask::Apply, e);
    }
    if (failed(e)) return false;
    const uint64_t status = block.read(block.lockStatusAddress(), e);
    return !failed(e) && (status & block.word(kProtectedBit)) != 0;
}

// Every scheme shows a block's protection in autoselect mode, but only two have commands that lift
// it. A chip ignores an erase of a protected block after a brief busy time, and its first word may
// read erased already, so the protection must be known before the erase is sent.
bool amd_unlock_block(const AmdBlock& block, einfo* e) {
    if (!amd_block_protected(block, e)) return !failed(e);
    const ProtectionModel model = block.chip.protection_model;
    const bool unlockable =
        (model == ProtectionModel::Basic || model == ProtectionModel::Advanced) &&
        block.chip.has_sw_block_protection;
    if (!unlockable || !fd_unlock_blocks_enabled(block.bi)) {
        // Out of autoselect mode, so that the block reads as it is.
        block.reset();
        report(e, EINFO_LOCKED, "Block %d locked", block.number);
        return false;
    }

    if (model == ProtectionModel::Advanced) {
        unlock_advanced(block, e);
    } else if (block.chip.mid == manufacturer::kSectorUnlock) {
        unlock_sector(block, e);
    }
    if (failed(e)) return false;
    if (amd_block_protected(block, e)) {
        report(e, EINFO_LOCKED, "Unable to unlock block %d", block.number);
        return false;
    }
    return !failed(e);
}
