// The Common Flash Interface query: a table in which a chip describes itself.
#pragma once

#include <cstdint>

#include "services/flash/driver_jedec/arch_info.h"
#include "services/flash/driver_jedec/driver_jedec.h"
#include "services/flash/driver_jedec/einfo.h"

// One way in which a bank may be wired.
struct CfiLayout {
    uint8_t device_bits = 0;
    uint8_t chip_bits = 0;
    DeviceInterface fdi = DeviceInterface::Unknown;  // what the chips must report
    uint16_t query = 0;                              // where they take the query command
};

enum class CfiGeometry {
    Declared,  // the host has the erase regions
    Missing,   // the table is ours, but its regions are absent or do not add up
    Mismatch,  // the table does not belong to this layout, or is too large to be true
};

constexpr uint32_t cfi_pow2(uint32_t n) {
    return uint32_t{1} << (n % 32);
}

constexpr bool cfi_pow2_selftest() {
    return cfi_pow2(2) == 4 && cfi_pow2(0) == 1;
}

// Bytes from one entry of the table to the next.
uint32_t cfi_unit(int32_t device_bits, int32_t chip_bits, DeviceInterface fdi);

// One entry, and two entries as a 16-bit number. Layouts that are never probed give 0.
uint8_t cfi_read_byte(uint64_t ti, uint64_t address, const CfiLayout& layout);
uint16_t cfi_read_field(uint64_t ti, uint64_t address, const CfiLayout& layout);

// Whether the bank answers the query as `layout` predicts. If so, fills `chip` and tells the host
// the widths, regions and erase time-out. Only the query command itself reports to `e`.
bool cfi_probe(uint64_t base, uint64_t bi, const CfiLayout& layout, BankSelection& selection,
               arch_info& chip, einfo& e);

// The chips must be in query mode.
CfiGeometry cfi_parse_geometry(uint64_t base, uint64_t bi, const CfiLayout& layout,
                               arch_info& chip);
