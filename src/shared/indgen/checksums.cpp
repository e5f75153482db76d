#include "shared/indgen/checksums.h"

#include <climits>
#include <span>

namespace {

// No standard's polynomial, but the one that stored checksums were made with.
constexpr uint32_t kMsbPolynomial = 0x10211021;
constexpr uint32_t kHdlcPolynomial = 0xEDB88320;
constexpr uint32_t kTopBit = 0x80000000;
constexpr int kTopByteShift = 24;

std::span<const uint8_t> bytes_of(const void* data, uint64_t size) {
    return {static_cast<const uint8_t*>(data), size};
}

}  // namespace

void gen_crc32_msb_poly(const void* data, uint64_t size, uint32_t* crc, uint32_t polynomial) {
    uint32_t value = *crc;
    for (const uint32_t byte : bytes_of(data, size)) {
        value ^= byte << kTopByteShift;
        for (int bit = 0; bit < CHAR_BIT; ++bit) {
            value = (value << 1) ^ ((value & kTopBit) ? polynomial : 0);
        }
    }
    *crc = value;
}

void gen_crc32_msb(const void* data, uint64_t size, uint32_t* crc) {
    gen_crc32_msb_poly(data, size, crc, kMsbPolynomial);
}

uint32_t gen_crc32_lsb_poly(const void* data, uint64_t size, uint32_t crc, uint32_t polynomial) {
    for (const uint32_t byte : bytes_of(data, size)) {
        crc ^= byte;
        for (int bit = 0; bit < CHAR_BIT; ++bit) crc = (crc >> 1) ^ ((crc & 1) ? polynomial : 0);
    }
    return crc;
}

uint32_t gen_crc32_update(const void* data, uint64_t size, uint32_t crc) {
    return gen_crc32_lsb_poly(data, size, crc, kHdlcPolynomial);
}

uint32_t gen_crc32(const void* data, uint64_t size) {
    return ~gen_crc32_update(data, size, ~uint32_t{0});
}
