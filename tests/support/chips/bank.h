// Chips side by side on one data bus, as the processor sees them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "support/chips/chip.h"

namespace test {

using Bytes = std::vector<uint8_t>;

// A number of up to eight bytes from memory, and back.
uint64_t load_number(std::span<const uint8_t> bytes, bool big_endian);
void store_number(std::span<uint8_t> bytes, uint64_t value, bool big_endian);

struct BankWiring {
    DataSheet chip{};
    uint32_t chips = 1;
    // The bytes of each chip are wired to the bus in reverse order.
    bool swapped_lanes = false;
    // The chips that are not as `chip` says, by their place on the bus (0 at the lowest address):
    // their own ids, timing and the like. They have the width and the blocks of `chip`.
    std::map<uint32_t, DataSheet> differing{};

    const DataSheet& sheetOf(uint32_t index) const;
};

class Bank {
public:
    struct Block {
        uint32_t offset = 0;
        uint32_t bytes = 0;
    };
    struct Access {
        bool write = false;
        uint32_t offset = 0;
        uint32_t bytes = 0;
        uint64_t value = 0;
        bool operator==(const Access&) const = default;
    };

    Bank(const BankWiring& setup, bool big_endian);

    // A write-back cache in front of the bank: what is written reads back and reaches no chip.
    bool cached = false;
    // While set, every access is appended to `trace`.
    bool tracing = false;
    std::vector<Access> trace;

    // Accesses of 1, 2, 4 or 8 bytes. The bus has no address lines below the size of the access or
    // its own width. A wide access takes several cycles; a narrow one selects only the chips that
    // it touches, whose other data lines float high.
    uint64_t read(uint32_t offset, uint32_t bytes);
    void write(uint32_t offset, uint32_t bytes, uint64_t value);

    const BankWiring& setup() const { return setup_; }
    uint32_t size() const { return size_; }
    uint32_t busBytes() const { return chip_bytes_ * setup_.chips; }
    const std::vector<Block>& blocks() const { return blocks_; }
    // Chip 0 is at the lowest address.
    Chip& chip(uint32_t index) { return *chips_.at(index); }

    // These go behind the chips' backs.
    Bytes contents() const { return contents(0, size_); }
    Bytes contents(uint32_t offset, uint32_t bytes) const;
    void preload(uint32_t offset, std::span<const uint8_t> bytes);
    void setLock(uint32_t block, Lock lock);
    void setFaults(const ChipFaults& faults);
    void stickBit(uint32_t offset, uint32_t bit, bool level);
    void hangProgrammingAt(uint32_t offset);
    bool readsArray() const;
    void settle();
    void reset();

private:
    // Where one byte of the bank is kept.
    struct Place {
        Chip& chip;
        uint32_t word;
        uint32_t shift;
    };
    Place locate(uint32_t offset) const;
    uint32_t aligned(uint32_t offset, uint32_t bytes) const;

    BankWiring setup_;
    bool big_endian_ = false;
    uint32_t chip_bytes_ = 0;
    uint32_t size_ = 0;
    std::vector<Block> blocks_;
    std::vector<std::unique_ptr<Chip>> chips_;
    std::map<uint32_t, uint8_t> cache_;
};

}  // namespace test
