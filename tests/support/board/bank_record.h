// What a debugger keeps about a flash bank. The service fills it in through host calls.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "support/chips/bank.h"

namespace test {

struct BankRecord {
    static constexpr size_t kArchInfoWords = 32;
    static constexpr int32_t kNoBlock = -1;

    struct EraseRegion {
        uint32_t offset = 0;
        uint32_t first_block = 0;
        uint32_t block_count = 0;
        uint32_t block_size = 0;
        bool valid = true;
        uint32_t page_bytes = 0;
        bool operator==(const EraseRegion&) const = default;
    };
    struct Block {
        uint32_t offset = 0;
        uint32_t size = 0;
        bool valid = false;
        uint32_t page_bytes = 0;
    };

    std::vector<uint32_t> arch_info = std::vector<uint32_t>(kArchInfoWords);
    uint32_t device_bits = 0;
    uint32_t chip_bits = 0;
    // By the index that the service gave.
    std::map<uint32_t, EraseRegion> regions;
    uint32_t erase_timeout_s = 0;
    int32_t timed_block = kNoBlock;
    uint32_t timer_start_s = 0;
    bool set_up = false;
    uint8_t erased_value = UINT8_MAX;
    // What is to go into each block.
    std::map<int32_t, Bytes> block_buffers;

    // All zero for a block that no region holds.
    Block block(int32_t number) const;
    uint32_t blockCount() const;
    uint32_t deviceSize() const;
    // Forgets the layout; the chip record stays.
    void clear();
};

}  // namespace test
