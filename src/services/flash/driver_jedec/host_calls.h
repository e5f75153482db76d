// The driver's only way to the host and the target: one plain function per host call.
//
// Each blocks until the host has answered, and may be called only while a request is being served.
// `ti` and `bi` are the host's handles of a target and of a flash bank.
//
// A call that does not get through gives 0, false, an empty text or kInvalidAddress and copies
// nothing; where it was given an `einfo`, it reports EINFO_FAILED with the transport's text.
// A call that fills a buffer answers how many elements it copied, and leaves the rest as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "services/flash/driver_jedec/einfo.h"

struct agent_desc;

inline constexpr uint64_t kInvalidAddress = ~uint64_t{0};
inline constexpr int32_t kNoBlock = -1;      // no block's erase is being timed
inline constexpr int32_t kWholeTarget = -1;  // a message that concerns no particular bank

// No host call can succeed any more, so waiting for a chip is pointless.
bool host_is_gone();

// Banks.
uint64_t fd_get_ti(uint64_t bi);
uint64_t fd_get_bi(uint64_t ti, int32_t bank);
size_t fd_get_arch_info(uint64_t bi, std::span<uint32_t> words);
void fd_set_arch_info(uint64_t bi, std::span<const uint32_t> words);
void fd_set_device_ports(uint64_t bi, int32_t device_width, int32_t chip_width);
uint64_t fd_get_base_address(uint64_t bi);
int32_t fd_get_device_bits(uint64_t bi);
int32_t fd_get_chip_bits(uint64_t bi);
void fd_mark_bank_setup(uint64_t bi);
bool fd_is_bank_setup(uint64_t bi);
bool fd_is_shadow_bank(uint64_t bi);
bool fd_unlock_blocks_enabled(uint64_t bi);
void fd_set_erased_val(uint64_t bi, uint8_t e_val);
void fd_bank_clear(uint64_t bi);

// Geometry and blocks.
void fd_set_ebr(uint64_t bi, int32_t i, uint32_t offset, uint32_t first_block, uint32_t block_count,
                uint32_t block_size, bool valid, uint32_t page_bytes);
uint32_t fd_f2_block_offset(uint64_t bi, int32_t block);
uint64_t fd_f2_block_address(uint64_t bi, int32_t block);
uint32_t fd_f2_block_size(uint64_t bi, int32_t block);
bool fd_f2_block_valid(uint64_t bi, int32_t block);
uint16_t fd_f2_block_count(uint64_t bi);
uint32_t fd_f2_device_size(uint64_t bi);
uint16_t fd_get_page_bytes(uint64_t bi, int32_t block);
bool fd_block_touched(uint64_t bi, int32_t block);
size_t fd_get_block_buffer(uint64_t bi, int32_t block, std::span<uint8_t> buffer,
                           uint32_t* bytes_copied);
void fd_set_block_buffer(uint64_t bi, int32_t block, std::span<const uint8_t> buffer,
                         uint32_t* bytes_copied);
size_t fd_get_blank_map(uint64_t bi, int32_t block, std::span<uint8_t> buffer,
                        uint32_t* bytes_copied);

// The erase timer of a bank. Starting it for kNoBlock stops it.
int32_t fd_get_block_erase_timeout_s(uint64_t bi);
void fd_set_block_erase_timeout_s(uint64_t bi, int32_t timeout_s);
int32_t fd_get_timed_block(uint64_t bi);
void fd_start_block_timer(uint64_t bi, int32_t block);
int32_t fd_block_erase_elapsed_s(uint64_t bi, int32_t block);

// Properties of the target.
int32_t fd_get_block_alignment(uint64_t ti);
uint64_t fd_get_agent_start_addr(uint64_t ti);
uint32_t fd_get_target_ram_bytes(uint64_t ti);  // 0: unknown
// The buffer holds at least one character; the text is cut to fit and always terminated.
void fd_get_cpu_string(uint64_t ti, std::span<char> buffer);
void fd_set_big_endian(uint64_t ti, bool big_endian);
bool fd_is_big_endian(uint64_t ti);
int32_t fd_target_ptr_bits(uint64_t ti, einfo* e);
// Sign-extends a 32-bit address if the target does.
uint64_t fd_target_pad_addr32(uint64_t ti, uint64_t address);

// Target memory, registers and execution.
uint64_t fd_target_read(uint64_t ti, uint64_t address, uint8_t bits, einfo* e);
size_t fd_target_readarray8(uint64_t ti, uint64_t address, std::span<uint8_t> data, einfo* e);
void fd_target_write(uint64_t ti, uint64_t address, uint8_t bits, uint64_t data, einfo* e);
void fd_target_writearray8(uint64_t ti, uint64_t address, std::span<const uint8_t> data,
                           bool instructions, bool blockwrite, einfo* e);
void fd_target_writearray16(uint64_t ti, uint64_t address, std::span<const uint16_t> data,
                            bool instructions, bool blockwrite, einfo* e);
void fd_target_writearray32(uint64_t ti, uint64_t address, std::span<const uint32_t> data,
                            bool instructions, bool blockwrite, einfo* e);
uint64_t fd_target_regread(uint64_t ti, const char* regname, einfo* e);
void fd_target_regwrite(uint64_t ti, const char* regname, uint64_t data, bool is_addr, einfo* e);
uint32_t fd_target_set_bp(uint64_t ti, uint64_t address, uint8_t bits, einfo* e);
void fd_target_clear_bp(uint64_t ti, uint32_t bpid);
void fd_target_run(uint64_t ti, const agent_desc& agent, einfo* e);

// Messages for the user.
void fd_print_string(uint64_t ti, int32_t bank, const char* text, bool error, bool verbose_only);
void fd_print_string_ti(uint64_t ti, bool error, const char* text, bool verbose_only);
void fd_print_string_plain(const char* text);
void fd_set_status_message(const char* status);
void fd_log_message(uint64_t ti, const char* text);

// 1 for a host that does not offer the call.
int32_t fd_svc_flash_version();
