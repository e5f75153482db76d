// The operations on a whole block: reset, unlock and erase.
#include <vector>

#include "services/flash/driver_jedec/chip_poll.h"
#include "services/flash/driver_jedec/erase_progress.h"
#include "services/flash/scs/scs.h"
#include "services/flash/scs/scs_agents.h"

namespace {

using enum ScsCommand;

constexpr int32_t kUnlockSeconds = 5;
constexpr uint8_t kSetLock = 0x01;  // the second cycle of LockSetup that locks the block

void clear_lock_bits(const FlashBlock& block, einfo* e) {
    if (scs_run_unlock_agent(block, e)) return;
    scs_send(block, block.address, LockSetup, e);
    scs_send(block, block.address, Confirm, e);
}

// Waits for the chips of `lanes` (bit 0 of each), every chip when none are named.
bool await_ready(const FlashBlock& block, einfo* e, uint64_t lanes = 0) {
    const uint64_t ready =
        lanes == 0 ? block.readyMask() : block.readyMask() & lanes * low_bits(block.chip_bits);
    return poll_chip(kUnlockSeconds, e,
                     [&] { return all_set(block.read(block.address, e), ready); });
}

// A block of the bank, and the lanes of the chips that lock it.
struct LockedBlock {
    FlashBlock block;
    uint64_t lanes = 0;  // bit 0 of each chip that locks it
};

uint64_t locking_lanes(const FlashBlock& block, einfo* e) {
    scs_send(block, block.address, ReadIdentifier, e);
    const uint64_t status = failed(e) ? 0 : block.read(block.lockStatusAddress(), e);
    return failed(e) ? 0 : status & block.lockedMask();
}

// The other blocks that any chip locks.
std::vector<LockedBlock> other_locked_blocks(const FlashBlock& block, einfo* e) {
    std::vector<LockedBlock> locked;
    const int32_t count = fd_f2_block_count(block.bi);
    for (int32_t number = 0; number < count && !failed(e); ++number) {
        const uint64_t address = fd_f2_block_address(block.bi, number);
        if (number == block.number || address == kInvalidAddress) continue;
        const FlashBlock other{block, number, address};
        if (const uint64_t lanes = locking_lanes(other, e)) locked.push_back({other, lanes});
    }
    return locked;
}

// The command in the lanes of `lanes`, and read-array, which changes nothing, in the others.
uint64_t in_lanes(const FlashBlock& block, uint64_t lanes, uint8_t command) {
    const uint64_t chosen = lanes * low_bits(block.chip_bits);
    return (block.commandWord(command) & chosen) | (scs_word(block, ReadArray) & ~chosen);
}

// Chips whose lock bits clear together have unlocked the blocks of `before` too: each chip locks
// again what it locked. Only those chips show their status; the others read the array, which may
// be data of any value.
void lock_again(const std::vector<LockedBlock>& before, einfo* e) {
    for (const auto& [block, lanes] : before) {
        if (failed(e)) return;
        const uint64_t lost = lanes & ~locking_lanes(block, e);
        if (lost == 0 || failed(e)) continue;
        block.write(block.address, in_lanes(block, lost, static_cast<uint8_t>(LockSetup)), e);
        if (!failed(e)) block.write(block.address, in_lanes(block, lost, kSetLock), e);
        if (!failed(e) && !await_ready(block, e, lost)) {
            report(e, EINFO_LOCKED, "Timeout locking block %d", block.number);
        }
    }
}

}  // namespace

void scs_reset(uint64_t bi, int32_t number) {
    if (const auto block = FlashBlock::open(bi, number, nullptr)) {
        scs_send(*block, block->address, ReadArray, nullptr);
    }
}

bool scs_block_locked(const FlashBlock& block, einfo* e) {
    if (!block.chip.has_sw_block_protection) return false;
    scs_send(block, block.address, ReadIdentifier, e);
    if (failed(e)) return false;
    const uint64_t status = block.read(block.lockStatusAddress(), e);
    return !failed(e) && (status & block.lockedMask()) != 0;
}

void scs_unlock_block(const FlashBlock& block, einfo* e) {
    if (!scs_block_locked(block, e)) return;
    if (!fd_unlock_blocks_enabled(block.bi)) {
        return report(e, EINFO_LOCKED, "Block %d locked", block.number);
    }
    const std::vector<LockedBlock> locked_before = other_locked_blocks(block, e);
    if (failed(e)) return;
    clear_lock_bits(block, e);
    if (failed(e)) return;

    if (!await_ready(block, e)) {
        report(e, EINFO_LOCKED, "Timeout unlocking block %d", block.number);
        if (e == nullptr) return;
    }
    lock_again(locked_before, e);
    if (scs_block_locked(block, e)) {
        report(e, EINFO_LOCKED, "Unable to unlock block %d", block.number);
    }
}

void scs_send_erase(const FlashBlock& block, einfo* e) {
    // Chips that miss one of these show a clean status, as if they had erased the block.
    for (const ScsCommand command : {ClearStatus, EraseSetup, Confirm}) {
        if (!failed(e)) scs_send(block, block.address, command, e);
    }
}

void scs_start_block_erase(uint64_t bi, int32_t number, einfo* e) {
    const auto block = FlashBlock::open(bi, number, e);
    if (!block) return;
    scs_unlock_block(*block, e);
    scs_send_erase(*block, e);
}

bool scs_block_erase_done(uint64_t bi, int32_t number, einfo* e) {
    const auto block = FlashBlock::open(bi, number, e);
    return !block || erase_status_is_final(*block, e);
}
