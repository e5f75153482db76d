#include "support/board/bank_record.h"

namespace test {

BankRecord::Block BankRecord::block(int32_t number) const {
    for (const auto& [index, region] : regions) {
        const uint32_t position = static_cast<uint32_t>(number) - region.first_block;
        if (position < region.block_count) {
            return {region.offset + position * region.block_size, region.block_size, region.valid,
                    region.page_bytes};
        }
    }
    return {};
}

uint32_t BankRecord::blockCount() const {
    uint32_t sum = 0;
    for (const auto& [index, region] : regions) sum += region.block_count;
    return sum;
}

uint32_t BankRecord::deviceSize() const {
    uint32_t sum = 0;
    for (const auto& [index, region] : regions) sum += region.block_count * region.block_size;
    return sum;
}

void BankRecord::clear() {
    regions.clear();
    device_bits = chip_bits = erase_timeout_s = 0;
    timed_block = kNoBlock;
    set_up = false;
}

}  // namespace test
