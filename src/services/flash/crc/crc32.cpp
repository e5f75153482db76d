#include "services/flash/crc/crc32.h"

namespace {

struct Fill {
    int32_t count = -1;
    uint8_t byte = UINT8_MAX;
    uint32_t crc = 0;
};

constinit Fill last_fill;

}  // namespace

uint32_t crc32_update(uint32_t crc, std::span<const uint8_t> data) {
    for (const uint8_t byte : data) crc = crc32_table[(crc ^ byte) & UINT8_MAX] ^ crc >> 8;
    return crc;
}

uint32_t crc32(std::span<const uint8_t> data) {
    return ~crc32_update(kCrc32Start, data);
}

uint32_t crc32_of_fill(int32_t count, uint8_t byte) {
    if (count != last_fill.count || byte != last_fill.byte) {
        uint32_t crc = kCrc32Start;
        for (int32_t i = 0; i < count; ++i) crc = crc32_update(crc, {&byte, 1});
        last_fill = {count, byte, ~crc};
    }
    return last_fill.crc;
}

bool crc32_selftest() {
    constexpr uint8_t kText[] = "test string\n";
    return crc32_table[0] == 0 && crc32_table[12] == 0x09B64C2B &&
           crc32({kText, sizeof kText - 1}) == 0x3472F499 && crc32({}) == 0;
}
