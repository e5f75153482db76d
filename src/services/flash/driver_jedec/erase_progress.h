// Judging an erase in progress, the same way for every command set: the status register, and the
// host's timer, which times one block of a bank at a time.
#pragma once

#include <cstdint>

#include "services/flash/driver_jedec/einfo.h"
#include "services/flash/driver_jedec/flash_bank.h"

// Reports a chip that is ready and shows any other status bit: as low voltage when all bits of
// `erase_low_voltage_sr_mask` are set (so always, under a mask of 0), else as an abnormal status.
// `crossed` for chips whose bytes are crossed on the bus (see FlashBank::readyMask); `reserved`,
// the status bits that the chips leave undefined, which may read either way and are not judged.
void check_erase_status(const FlashBlock& block, uint64_t status, einfo* e, bool crossed = false,
                        uint8_t reserved = 0);

// Reads the status at the block and checks it once every chip is ready. True then, or when the
// read failed.
bool erase_status_is_final(const FlashBlock& block, einfo* e, bool crossed = false,
                           uint8_t reserved = 0);

// Whether the chips show the erase of `block` over, by reading it; sends no command but a status
// request.
using ChipsIdle = bool (*)(uint64_t bi, int32_t block, einfo* e);

// Whether an erase of `block` may start. The erase that holds the bank's timer is the one in
// progress, and the chips would ignore another while they are at it: true when the timer is free
// or this block's, or once `idle` shows that erase over, whose timer is then released. Otherwise
// false, with the reason in `e`.
bool may_start_erase(const FlashBlock& block, ChipsIdle idle, einfo* e);

// Times this block from now, unless another one is being timed.
void start_erase_timer(const FlashBlock& block);

// The answer to "is the erase done?". An erase that has `ended` releases the timer if it holds it.
// Any other must hold the timer, having taken it as it started: it is done, with an error, once
// its time is up. A block without the timer has no erase to wait for: done, with an error.
bool erase_done_or_timed_out(const FlashBlock& block, bool ended, einfo* e);
