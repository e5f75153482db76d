#include "support/chips/data_sheet.h"

#include <algorithm>
#include <bit>
#include <string_view>

namespace test {
namespace {

// Offsets of JESD68.
enum Offset : uint32_t {
    kSignature = 0x10,
    kAlgorithm = 0x13,
    kExtendedTable = 0x15,
    kVccMin = 0x1B,
    kVccMax = 0x1C,
    kEraseTime = 0x21,
    kEraseFactor = 0x25,
    kSize = 0x27,
    kInterface = 0x28,
    kBufferSize = 0x2A,
    kRegionCount = 0x2C,
    kRegions = 0x2D,
};

// Offsets within the extended table of Amd chips.
enum ExtendedOffset : uint32_t {
    kMinorVersion = 0x04,
    kProcess = 0x05,
    kProtectionScheme = 0x09,
    kBootBlocks = 0x0F,
    kUnlockBypass = 0x11,
};

constexpr uint16_t kScsAlgorithm = 1;
constexpr uint16_t kAmdAlgorithm = 2;
constexpr uint8_t kBottomBoot = 2;
constexpr uint8_t kTopBoot = 3;
constexpr uint8_t kSoftLockScheme = 0;
constexpr uint8_t kHighVoltageScheme = 4;
constexpr uint8_t kAdvancedScheme = 8;
constexpr uint32_t kBlockSizeUnit = 256;
constexpr uint32_t kRegionEntryBytes = 4;

uint8_t protection_scheme(Protection protection) {
    if (protection == Protection::SoftLock) return kSoftLockScheme;
    return protection == Protection::Advanced ? kAdvancedScheme : kHighVoltageScheme;
}

}  // namespace

uint32_t DataSheet::bytes() const {
    uint32_t sum = 0;
    for (const Region& region : regions) sum += region.blocks * region.block_bytes;
    return sum;
}

bool DataSheet::narrowMode() const {
    return (widths == Interface::X8X16 && bits == 8) || (widths == Interface::X16X32 && bits == 16);
}

std::vector<uint8_t> query_table_bytes(const DataSheet& setup) {
    std::vector<uint8_t> table;
    if (!setup.query) return table;
    const QueryTable& query = *setup.query;
    const bool amd = setup.command_set == CommandSet::Amd;

    const auto put8 = [&](uint32_t offset, uint32_t value) {
        if (offset >= table.size()) table.resize(offset + 1);
        table[offset] = static_cast<uint8_t>(value);
    };
    const auto put16 = [&](uint32_t offset, uint32_t value) {
        put8(offset, value);
        put8(offset + 1, value >> 8);
    };
    const auto put_text = [&](uint32_t offset, std::string_view text) {
        for (const char c : text) put8(offset++, c);
    };

    put_text(kSignature, "QRY");
    put16(kAlgorithm, query.algorithm.value_or(amd ? kAmdAlgorithm : kScsAlgorithm));
    put16(kExtendedTable, query.extended_table);
    put8(kVccMin, query.vcc_min);
    put8(kVccMax, query.vcc_max);
    put8(kEraseTime, query.erase_ms_log2);
    put8(kEraseFactor, query.erase_factor_log2);
    put8(kSize, std::countr_zero(setup.bytes()));
    put16(kInterface, static_cast<uint32_t>(setup.widths));
    put16(kBufferSize, setup.buffer_bytes == 0 ? 0 : std::countr_zero(setup.buffer_bytes));

    std::vector<Region> regions = setup.regions;
    if (amd && query.top_boot) std::reverse(regions.begin(), regions.end());
    put8(kRegionCount, static_cast<uint32_t>(regions.size()));
    uint32_t entry = kRegions;
    for (const Region& region : regions) {
        put16(entry, region.blocks - 1);
        put16(entry + 2, region.block_bytes / kBlockSizeUnit);
        entry += kRegionEntryBytes;
    }

    const uint32_t extended = query.extended_table;
    put_text(extended, "PRI1");
    put8(extended + kMinorVersion, query.minor_version);
    if (amd) {
        put8(extended + kProcess, query.process << 2);
        put8(extended + kProtectionScheme, protection_scheme(setup.protection));
        put8(extended + kBootBlocks, query.top_boot ? kTopBoot : kBottomBoot);
        put8(extended + kUnlockBypass, setup.unlock_bypass);
    }
    for (const QueryTable::Patch& patch : query.patches) put8(patch.offset, patch.value);
    return table;
}

}  // namespace test
