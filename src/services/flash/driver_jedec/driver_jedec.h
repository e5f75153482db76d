// The entry points of the JEDEC driver. Most pass a request on to the command set of the bank's
// chips, and answer EINFO_UNIMPLEMENTED when it is unknown or lacks the operation.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "services/flash/driver_jedec/arch_info.h"
#include "services/flash/driver_jedec/einfo.h"

// What is known about a bank so far.
struct BankSelection {
    bool algorithms_selected = false;  // its command set
    bool geometry_selected = false;    // its erase regions, declared to the host
};

// Identifies the chips at `base` and tells the host their widths, geometry and chip record.
// `option` may be null.
bool jedec_detect(uint64_t base, uint64_t bi, BankSelection& selection, const char* option);

// Completes a detected bank from the chip database. The directories may be null; they count only
// in the first call of the process, which loads the database.
void jedec_find_chip_in_db(uint64_t ti, int32_t bank, BankSelection& selection, const char* userdir,
                           const char* sitedir, const char* sitedefaultdir);

void jedec_start_block_erase(uint64_t bi, int32_t block, einfo* e);
// Also true for an erase that ended in an error.
bool jedec_block_erase_done(uint64_t bi, int32_t block, einfo* e);

// Programs through single target accesses.
void jedec_program_direct(uint64_t bi, int32_t block, std::span<const uint8_t> data,
                          uint64_t start_addr, einfo* e);
// Programs data that lies in target RAM, through an agent.
void jedec_copy_to_flash(uint64_t bi, int32_t block, uint64_t buf_start_addr, uint64_t buf_end_addr,
                         uint64_t flash_start_addr, einfo* e);

uint32_t jedec_block_crc(uint64_t bi, int32_t block, einfo* e);

// Returns the chips to read mode. Never reports an error.
void jedec_reset(uint64_t bi, int32_t block);
void jedec_reset_block(uint64_t bi, int32_t block, einfo* e);

// Whether an agent can program such chips on this target. `message` may receive the reason why not.
bool jedec_driver_valid(uint64_t bi, std::string& message, const arch_info& chip);
bool jedec_check_driver_valid(uint64_t bi, std::string& message, const arch_info& chip);

uint32_t jedec_get_flash_type();

// For a slot that must hold an operation and has nothing to do.
inline void jedec_nop(uint64_t, uint64_t, uint64_t, uint64_t) {}
