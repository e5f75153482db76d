#include "services/flash/driver_jedec/driver_jedec.h"

#include "services/flash/amd/amd.h"
#include "services/flash/driver_jedec/flash_bank.h"
#include "services/flash/m5m/m5m.h"
#include "services/flash/scs/scs.h"

namespace {

constexpr uint32_t kJedecFlashType = 1;

// An operation is null where the command set lacks it.
struct CommandSetOperations {
    decltype(&amd_start_block_erase) start_block_erase = nullptr;
    decltype(&amd_block_erase_done) block_erase_done = nullptr;
    decltype(&amd_program_direct) program_direct = nullptr;
    decltype(&amd_copy_to_flash) copy_to_flash = nullptr;
    decltype(&amd_reset) reset = nullptr;
    decltype(&amd_driver_valid) driver_valid = nullptr;
};

constexpr CommandSetOperations kScs = {
    .start_block_erase = scs_start_block_erase,
    .block_erase_done = scs_block_erase_done,
    .program_direct = scs_program_direct,
    .copy_to_flash = scs_copy_to_flash,
    .reset = scs_reset,
    .driver_valid = scs_driver_valid,
};

constexpr CommandSetOperations kAmd = {
    .start_block_erase = amd_start_block_erase,
    .block_erase_done = amd_block_erase_done,
    .program_direct = amd_program_direct,
    .copy_to_flash = amd_copy_to_flash,
    .reset = amd_reset,
    .driver_valid = amd_driver_valid,
};

constexpr CommandSetOperations kM5m = {
    .start_block_erase = m5m_start_block_erase,
    .block_erase_done = m5m_block_erase_done,
    .copy_to_flash = m5m_copy_to_flash,
    .reset = scs_reset,
    .driver_valid = m5m_driver_valid,
};

CommandSetOperations operations_for(const arch_info& chip) {
    switch (chip.command_set) {
        case CommandSet::Scs: return kScs;
        case CommandSet::Amd: return kAmd;
        case CommandSet::M5m: return kM5m;
        default: return {};
    }
}

CommandSetOperations operations_for(uint64_t bi) {
    return operations_for(load_arch_info(bi));
}

}  // namespace

// A block past the end of the flash is no block of these chips: an erase there would reach
// whatever the bus holds beyond them.
void jedec_start_block_erase(uint64_t bi, int32_t block, einfo* e) {
    const auto start = operations_for(bi).start_block_erase;
    if (start == nullptr) return report_unimplemented(e, "erase_check");
    if (block_inside_flash(bi, block, e)) start(bi, block, e);
}

bool jedec_block_erase_done(uint64_t bi, int32_t block, einfo* e) {
    const auto done = operations_for(bi).block_erase_done;
    if (done == nullptr) {
        report_unimplemented(e, "erase_check");
        return true;
    }
    return !block_inside_flash(bi, block, e) || done(bi, block, e);
}

// Nothing to program is done at once: the chips are not even told to expect data.
void jedec_program_direct(uint64_t bi, int32_t block, std::span<const uint8_t> data,
                          uint64_t start_addr, einfo* e) {
    const auto program = operations_for(bi).program_direct;
    if (program == nullptr) return report_unimplemented(e, "program_direct");
    if (!data.empty()) program(bi, block, data, start_addr, e);
}

void jedec_copy_to_flash(uint64_t bi, int32_t block, uint64_t buf_start_addr, uint64_t buf_end_addr,
                         uint64_t flash_start_addr, einfo* e) {
    const auto copy = operations_for(bi).copy_to_flash;
    if (copy == nullptr) return report_unimplemented(e, "copy_to_flash");
    if (buf_end_addr != buf_start_addr) {
        copy(bi, block, buf_start_addr, buf_end_addr, flash_start_addr, e);
    }
}

void jedec_reset(uint64_t bi, int32_t block) {
    if (const auto reset = operations_for(bi).reset) reset(bi, block);
}

void jedec_reset_block(uint64_t bi, int32_t block, einfo*) {
    jedec_reset(bi, block);
}

bool jedec_driver_valid(uint64_t bi, std::string& message, const arch_info& chip) {
    const auto valid = operations_for(chip).driver_valid;
    return valid != nullptr && valid(bi, chip, message);
}

bool jedec_check_driver_valid(uint64_t bi, std::string& message, const arch_info& chip) {
    return jedec_driver_valid(bi, message, chip);
}

uint32_t jedec_get_flash_type() {
    return kJedecFlashType;
}
