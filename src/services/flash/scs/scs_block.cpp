// The operations on a whole block: reset, unlock and erase.
#include "services/flash/driver_jedec/chip_poll.h"
#include "services/flash/driver_jedec/erase_progress.h"
#include "services/flash/scs/scs.h"
#include "services/flash/scs/scs_agents.h"

namespace {

using enum ScsCommand;

constexpr int32_t kUnlockSeconds = 5;

void clear_lock_bits(const FlashBlock& block, einfo* e) {
    if (scs_run_unlock_agent(block, e)) return;
    scs_send(block, block.address, LockSetup, e);
    scs_send(block, block.address, Confirm, e);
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
    clear_lock_bits(block, e);
    if (failed(e)) return;

    const auto ready = [&] { return block.isReady(block.read(block.address, e)); };
    if (!poll_chip(kUnlockSeconds, e, ready)) {
        report(e, EINFO_LOCKED, "Timeout unlocking block %d", block.number);
        if (e == nullptr) return;
    }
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
