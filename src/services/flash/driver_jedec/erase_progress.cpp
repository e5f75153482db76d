#include "services/flash/driver_jedec/erase_progress.h"

#include "services/flash/driver_jedec/host_calls.h"

void check_erase_status(const FlashBlock& block, uint64_t status, einfo* e, bool crossed,
                        uint8_t reserved) {
    uint8_t last_abnormal = 0;
    for (uint32_t lane = 0; lane < block.interleave(); ++lane) {
        const auto byte = static_cast<uint8_t>(block.statusByte(status, lane, crossed) & ~reserved);
        if (!all_set(byte, kStatusReady) || byte == kStatusReady) continue;
        if (all_set(byte, block.chip.erase_low_voltage_sr_mask)) {
            report(e, EINFO_FAILED, "Low voltage error on block %d erase", block.number);
            return;
        }
        last_abnormal = byte;
    }
    if (last_abnormal != 0) {
        report(e, EINFO_BAD_STATUS, "Abnormal status register after block %d erase (0x%.2x)",
               block.number, last_abnormal);
    }
}

bool erase_status_is_final(const FlashBlock& block, einfo* e, bool crossed, uint8_t reserved) {
    const uint64_t status = block.read(block.address, e);
    if (failed(e)) return true;
    // A chip that failed early is judged with the others once none of them is busy: a host that
    // moved on at its error would have the next erase ignored by a chip still at work.
    if (!block.isReady(status, crossed)) return false;
    check_erase_status(block, status, e, crossed, reserved);
    return true;
}

bool may_start_erase(const FlashBlock& block, ChipsIdle idle, einfo* e) {
    const int32_t timed = fd_get_timed_block(block.bi);
    if (timed == kNoBlock || timed == block.number) return true;
    einfo own;
    einfo* const record = e != nullptr ? e : &own;
    const bool over = idle(block.bi, timed, record);
    if (failed(record)) return false;
    if (!over) {
        report(e, EINFO_FAILED, "Block %d cannot be erased while block %d is being erased",
               block.number, timed);
        return false;
    }
    // A host that stopped polling that erase has no use for its timer.
    fd_start_block_timer(block.bi, kNoBlock);
    return true;
}

void start_erase_timer(const FlashBlock& block) {
    // A new erase of the timed block is timed from now: the old one's time may be long up.
    const int32_t timed = fd_get_timed_block(block.bi);
    if (timed == kNoBlock || timed == block.number) fd_start_block_timer(block.bi, block.number);
}

bool erase_done_or_timed_out(const FlashBlock& block, bool ended, einfo* e) {
    const int32_t timed = fd_get_timed_block(block.bi);
    if (ended) {
        if (timed == block.number) fd_start_block_timer(block.bi, kNoBlock);
        return true;
    }
    // Every erase that starts takes the timer. Without it, the chips show no erase of this block,
    // and a poll that waited for one would never end.
    if (timed != block.number) {
        report(e, EINFO_FAILED, "No erase was started on block %d", block.number);
        return true;
    }
    const int32_t timeout_s = fd_get_block_erase_timeout_s(block.bi);
    if (timeout_s <= 0 || fd_block_erase_elapsed_s(block.bi, timed) <= timeout_s) return false;
    report(e, EINFO_FAILED, "Block %d erase timed out", block.number);
    fd_start_block_timer(block.bi, kNoBlock);
    return true;
}
