// Starting a block erase and telling when it has ended.
#include "services/flash/amd/amd.h"
#include "services/flash/amd/amd_block.h"
#include "services/flash/driver_jedec/erase_progress.h"

namespace {

using enum AmdCommand;

constexpr uint8_t kTimeLimitExceeded = 0x20;  // DQ5
// Of the status register: it may read either way.
constexpr uint8_t kReservedStatus = 0x01;

bool data_shows_end(const AmdBlock& block, einfo* e) {
    const uint64_t data = block.read(block.address, e);
    if (failed(e) || data == block.erasedWord()) return true;
    if (!all_set(data, block.word(kTimeLimitExceeded))) return false;
    // The erase may have ended during that very read.
    if (block.read(block.address, e) != block.erasedWord()) {
        report(e, EINFO_FAILED, "Unknown error erasing block %d", block.number);
    }
    return true;
}

// Some chips answer one status read per request.
bool status_shows_end(const AmdBlock& block, einfo* e) {
    block.send({{block.unlock.u1, ReadStatus}}, CmdMask::Apply, nullptr);
    return erase_status_is_final(block, e, block.chip.byte_swap, kReservedStatus);
}

// An erased block reads all ones; the status register needs its request, which changes nothing.
bool erase_over(uint64_t bi, int32_t number, einfo* e) {
    const auto block = AmdBlock::open(bi, number, e);
    if (!block) return false;
    if (block->chip.dq_poll) return block->read(block->address, e) == block->erasedWord();
    block->send({{block->unlock.u1, ReadStatus}}, CmdMask::Apply, e);
    return !failed(e) && block->isReady(block->read(block->address, e), block->chip.byte_swap);
}

}  // namespace

void amd_start_block_erase(uint64_t bi, int32_t number, einfo* e) {
    const auto block = AmdBlock::open(bi, number, e);
    if (!block || !may_start_erase(*block, erase_over, e)) return;
    if (!amd_unlock_block(*block, e)) return;

    const auto [u1, u2] = block->unlock;
    const uint64_t erase_address = block->chip.unlock_at_base ? block->address : u1;
    // Chips left identifying themselves by the protection query would ignore the erase.
    block->reset(e);
    if (failed(e)) return;
    block->sendUnlocked(block->unlock, EraseSetup, CmdMask::Apply, e);
    if (failed(e)) return;
    block->send({{u1, Unlock1}, {u2, Unlock2}, {erase_address, EraseBlock}}, CmdMask::Apply, e);
    if (!failed(e)) start_erase_timer(*block);
}

bool amd_block_erase_done(uint64_t bi, int32_t number, einfo* e) {
    const auto block = AmdBlock::open(bi, number, e);
    if (!block) return true;
    const bool ended =
        block->chip.dq_poll ? data_shows_end(*block, e) : status_shows_end(*block, e);
    return erase_done_or_timed_out(*block, ended, e);
}
