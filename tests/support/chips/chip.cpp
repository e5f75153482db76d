#include "support/chips/chip.h"

#include <algorithm>
#include <utility>

#include "support/chips/amd_chip.h"
#include "support/chips/scs_chip.h"

namespace test {
namespace {

constexpr uint32_t kProtectedEraseReads = 1;

}  // namespace

std::unique_ptr<Chip> Chip::create(const DataSheet& setup) {
    if (setup.command_set == CommandSet::Amd) return std::make_unique<AmdChip>(setup);
    return std::make_unique<ScsChip>(setup);
}

Chip::Chip(const DataSheet& setup)
    : setup_(setup),
      ones_(UINT32_MAX >> (32 - setup.bits)),
      query_table_(query_table_bytes(setup)),
      cells_(setup.bytes() / (setup.bits / 8), ones_) {
    for (const Region& region : setup.regions) {
        for (uint32_t i = 0; i < region.blocks; ++i) {
            block_starts_.push_back(block_starts_.back() + region.block_bytes / (setup.bits / 8));
            locks_.push_back(Lock::None);
        }
    }
}

uint32_t Chip::read(uint32_t address) {
    if (reads_left_ == 0) {
        settle();
    } else {
        --reads_left_;
    }
    return output(address) & ones_;
}

void Chip::settle() {
    if (busy() && !endless_) finished(std::exchange(operation_, nullptr)());
}

void Chip::reset() {
    operation_ = nullptr;
    resetState();
}

uint32_t Chip::cell(uint32_t address) const {
    const uint32_t value = cells_.at(address);
    if (!faults.stuck || faults.stuck->word != address) return value;
    return faults.stuck->level ? value | faults.stuck->mask : value & ~faults.stuck->mask;
}

void Chip::start(uint32_t reads, bool endless, std::function<Outcome()> operation) {
    reads_left_ = reads;
    endless_ = endless;
    operation_ = std::move(operation);
}

void Chip::startProgram(const Words& words) {
    const bool hangs = faults.program_hangs_at && words.contains(*faults.program_hangs_at);
    start(setup_.program_reads, hangs, [this, words] {
        if (lock(blockAt(words.begin()->first)) != Lock::None) return Outcome::Locked;
        if (faults.low_voltage) return Outcome::LowVoltage;
        Outcome outcome = Outcome::Done;
        for (const auto& [address, data] : words) {
            cells_[address] &= data;
            // The chip verifies only the bits that it was asked to clear.
            if (cell(address) & ~data) outcome = Outcome::Failed;
        }
        return outcome;
    });
}

void Chip::startErase(uint32_t block) {
    // An Amd chip gives up on a protected block after a brief busy time and reads the array again.
    if (setup_.command_set == CommandSet::Amd && lock(block) != Lock::None) {
        start(kProtectedEraseReads, false, [] { return Outcome::Locked; });
        return;
    }
    start(setup_.erase_reads, faults.erase_never_ends, [this, block] {
        if (lock(block) != Lock::None) return Outcome::Locked;
        if (faults.low_voltage) return Outcome::LowVoltage;
        // An erase first programs every cell, which is how a failed one leaves them.
        Outcome outcome = Outcome::Done;
        for (uint32_t address = block_starts_[block]; address < block_starts_[block + 1];
             ++address) {
            cells_[address] = faults.erase_fails ? 0 : ones_;
            if (cell(address) != ones_) outcome = Outcome::Failed;
        }
        return outcome;
    });
}

void Chip::startUnlock(Lock kind) {
    start(setup_.erase_reads, faults.unlock_never_ends, [this, kind] {
        if (faults.low_voltage) return Outcome::LowVoltage;
        std::replace(locks_.begin(), locks_.end(), kind, Lock::None);
        return Outcome::Done;
    });
}

uint32_t Chip::blockAt(uint32_t address) const {
    const auto next = std::upper_bound(block_starts_.begin(), block_starts_.end(), address);
    return static_cast<uint32_t>(next - block_starts_.begin() - 1);
}

uint32_t Chip::identifier(uint32_t address) const {
    enum : uint32_t { kManufacturer, kDevice, kLockStatus, kDevice2 = 0xE, kDevice3 };
    constexpr uint32_t kLockedDown = 0x2;
    constexpr uint32_t kTwoLines = 0x3;
    constexpr uint32_t kFourLines = 0xF;

    const uint32_t block = blockAt(address);
    uint32_t offset = wideAddress(address - block_starts_[block]);
    if (setup_.ids_repeat) offset &= setup_.device2 == 0 ? kTwoLines : kFourLines;
    switch (offset) {
        case kManufacturer: return setup_.manufacturer | setup_.upper_id_bits;
        case kDevice: return setup_.device | setup_.upper_id_bits;
        case kLockStatus:
            return (lock(block) != Lock::None) | (setup_.locked_down ? kLockedDown : 0) |
                   setup_.upper_id_bits;
        case kDevice2: return setup_.device2 | setup_.upper_id_bits;
        case kDevice3: return setup_.device3 | setup_.upper_id_bits;
        default:
            return setup_.query_above_ids ? queryByte(address - block_starts_[block])
                                          : setup_.upper_id_bits;
    }
}

uint32_t Chip::queryByte(uint32_t address) const {
    const uint32_t offset = wideAddress(address);
    return (offset < query_table_.size() ? query_table_[offset] : 0) | setup_.upper_id_bits;
}

uint32_t Chip::announcedWords(uint32_t data) const {
    // Only a buffer that needs them makes the chip look at the upper data lines.
    const bool upper_lines = bufferWords() > UINT8_MAX + 1;
    return (data & (upper_lines ? UINT16_MAX : UINT8_MAX)) + 1;
}

}  // namespace test
