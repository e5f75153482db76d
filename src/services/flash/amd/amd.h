// The `amd` command set: chips that take a command only after two unlock cycles, and show their
// progress in the data they return.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "services/flash/driver_jedec/arch_info.h"
#include "services/flash/driver_jedec/einfo.h"

// Reads the ids into `chip` if the bank is wired as the arguments say: `unit` bytes from one chip
// address to the next, `interleave` chips side by side. Leaves the chips in autoselect mode.
bool amd_read_id(uint64_t base, uint64_t bi, uint16_t unlock1, uint16_t unlock2, uint16_t unit,
                 uint8_t interleave, uint8_t chip_bits, bool set_ports, bool byte_swap,
                 arch_info& chip);

void amd_reset(uint64_t bi, int32_t block);

// Unlocks the block first.
void amd_start_block_erase(uint64_t bi, int32_t block, einfo* e);
bool amd_block_erase_done(uint64_t bi, int32_t block, einfo* e);

void amd_program_direct(uint64_t bi, int32_t block, std::span<const uint8_t> data,
                        uint64_t start_addr, einfo* e);

void amd_copy_to_flash(uint64_t bi, int32_t block, uint64_t buf_start_addr, uint64_t buf_end_addr,
                       uint64_t flash_start_addr, einfo* e);
bool amd_driver_valid(uint64_t bi, const arch_info& chip, std::string& message);

// The bus-wide word at `offset` of `data`, in the target's byte order.
uint64_t amd_buffer_word(uint64_t bi, std::span<const uint8_t> data, size_t offset);
// Changes the bank's widths and the target's byte order.
bool amd_buffer_word_selftest(uint64_t bi);
