#include "services/flash/driver_jedec/cfi.h"

#include <numeric>
#include <optional>
#include <string_view>
#include <vector>

#include "services/flash/amd/amd_block.h"
#include "services/flash/driver_jedec/flash_bank.h"
#include "services/flash/driver_jedec/host_calls.h"

namespace {

namespace entry {
constexpr uint32_t kSignature = 0x10;
constexpr uint32_t kAlgorithm = 0x13;
constexpr uint32_t kExtendedTable = 0x15;
constexpr uint32_t kVccMin = 0x1B;
constexpr uint32_t kVccMax = 0x1C;
constexpr uint32_t kTypicalEraseTime = 0x21;
constexpr uint32_t kMaxEraseFactor = 0x25;
constexpr uint32_t kDeviceSize = 0x27;
constexpr uint32_t kInterface = 0x28;
constexpr uint32_t kWriteBufferSize = 0x2A;
constexpr uint32_t kRegionCount = 0x2C;
constexpr uint32_t kRegionBlocks = 0x2D;
constexpr uint32_t kRegionBlockSize = 0x2F;
constexpr uint32_t kPerRegion = 4;
}  // namespace entry

// Counted from the start of the primary extended table.
namespace extended {
constexpr uint32_t kMajor = 0x03;
constexpr uint32_t kMinor = 0x04;
constexpr uint32_t kProcess = 0x05;
constexpr unsigned kProcessShift = 2;  // the two low bits of that byte say something else
constexpr uint32_t kProtection = 0x09;
constexpr uint32_t kBootBlocks = 0x0F;
constexpr uint32_t kUnlockBypass = 0x11;
}  // namespace extended

constexpr uint16_t kAlgorithmScsExtended = 1;
constexpr uint16_t kAlgorithmAmd = 2;
constexpr uint16_t kAlgorithmScs = 3;

constexpr uint16_t kAmdExtendedTable = 0x40;
// Chips with their first-version table here do not say at which end their boot blocks lie.
constexpr uint16_t kAmdShiftedExtendedTable = 0x41;
constexpr uint8_t kTopBoot = 3;

constexpr uint32_t kBlockSizeUnit = 256;
constexpr uint32_t kMaxRegions = 64;
constexpr uint32_t kMaxBlocks = 2048;
constexpr uint32_t kMilliPerUnit = 1000;

struct CfiTable {
    uint64_t address(uint32_t index) const {
        return base + index * cfi_unit(layout.device_bits, layout.chip_bits, layout.fdi);
    }
    uint8_t byte(uint32_t index) const { return cfi_read_byte(ti, address(index), layout); }
    uint16_t field(uint32_t index) const { return cfi_read_field(ti, address(index), layout); }
    uint32_t interleave() const { return chips_on_bus(layout.device_bits, layout.chip_bits); }

    uint64_t ti = 0;
    uint64_t base = 0;
    CfiLayout layout;
};

enum class RegionOrder { AsListed, Reversed, Unknown };

// First leaves any mode that an earlier probe or session left the chips in.
void send_query(const CfiTable& table, const arch_info& chip, einfo* e) {
    const CfiLayout& layout = table.layout;
    const auto send = [&](uint64_t address, AmdCommand command, einfo* error) {
        const uint64_t word =
            amd_command_word(chip, static_cast<uint8_t>(command), layout.device_bits,
                             layout.chip_bits, false, CmdMask::Ignore);
        fd_target_write(table.ti, address, layout.device_bits, word, error);
    };
    const uint32_t word_bytes = layout.device_bits / 8;
    send(table.base + kAmdUnlock1 * word_bytes, AmdCommand::Unlock1, nullptr);
    send(table.base + kAmdUnlock2 * word_bytes, AmdCommand::Unlock2, nullptr);
    send(table.base + kAmdUnlock1 * word_bytes, AmdCommand::Reset, nullptr);
    send(table.address(layout.query), AmdCommand::CfiQuery, e);
}

bool shows_letter(const CfiTable& table, uint32_t index, uint8_t letter, const arch_info& chip) {
    const auto [device_bits, chip_bits, fdi, query] = table.layout;
    const uint64_t address = table.address(index);
    uint64_t value = fd_target_read(table.ti, address, device_bits, nullptr);
    if (device_bits == 8) {
        // In byte mode a chip shows each entry at both of its byte addresses.
        return value == letter && (fdi != DeviceInterface::X8X16 ||
                                   fd_target_read(table.ti, address + 1, 8, nullptr) == letter);
    }
    if (device_bits != 64) {
        value &=
            make_cmd_word(UINT8_MAX, device_bits, chip.repeat_cmd_bytes ? chip_bits : 8, false);
    }
    return value == make_cmd_word(letter, device_bits, chip_bits, false);
}

bool select_algorithms(uint16_t algorithm, arch_info& chip) {
    switch (algorithm) {
        case kAlgorithmScs:
        case kAlgorithmScsExtended:
            chip.command_set = CommandSet::Scs;
            chip.has_write_buffer = true;
            return true;
        case kAlgorithmAmd:
            chip.command_set = CommandSet::Amd;
            chip.unlock1 = kAmdUnlock1;
            chip.unlock2 = kAmdUnlock2;
            chip.unlock_bypass = false;
            chip.unlock_at_base = false;
            chip.protection_model = ProtectionModel::Basic;
            chip.dq_poll = true;
            return true;
        default: return false;
    }
}

// The number of blocks in each region; none for a table over the limits.
std::optional<std::vector<uint32_t>> read_block_counts(const CfiTable& table) {
    const uint32_t regions = table.byte(entry::kRegionCount);
    if (regions > kMaxRegions) return std::nullopt;
    std::vector<uint32_t> counts;
    for (uint32_t i = 0; i < regions; ++i) {
        counts.push_back(table.field(entry::kRegionBlocks + entry::kPerRegion * i) + 1u);
    }
    if (std::accumulate(counts.begin(), counts.end(), 0u) > kMaxBlocks) return std::nullopt;
    return counts;
}

RegionOrder read_extended_table(const CfiTable& table, arch_info& chip) {
    const uint16_t start = table.field(entry::kExtendedTable);
    if (table.byte(start) != 'P' || table.byte(start + 1) != 'R' || table.byte(start + 2) != 'I') {
        return RegionOrder::AsListed;
    }
    const uint16_t algorithm = table.field(entry::kAlgorithm);
    const uint8_t major = table.byte(start + extended::kMajor);
    const uint8_t minor = table.byte(start + extended::kMinor);
    if (algorithm != kAlgorithmAmd || major != '1') return RegionOrder::AsListed;
    if (start == kAmdShiftedExtendedTable && minor == '0') return RegionOrder::Unknown;
    if (start != kAmdExtendedTable) return RegionOrder::AsListed;

    const bool top_boot = table.byte(start + extended::kBootBlocks) == kTopBoot;
    const bool always_bypass = minor >= '0' && minor <= '3';
    chip.unlock_bypass = always_bypass || table.byte(start + extended::kUnlockBypass) != 0;
    if (minor != '0' && minor != '1') {
        chip.protection_model = ProtectionModel{table.byte(start + extended::kProtection)};
        chip.process = table.byte(start + extended::kProcess) >> extended::kProcessShift;
    }
    return top_boot ? RegionOrder::Reversed : RegionOrder::AsListed;
}

// Tells the host the regions in address order, and answers their total size.
uint64_t declare_regions(const CfiTable& table, uint64_t bi, const std::vector<uint32_t>& counts,
                         RegionOrder order) {
    uint64_t offset = 0;
    uint32_t first_block = 0;
    const auto regions = static_cast<int32_t>(counts.size());
    for (int32_t i = 0; i < regions; ++i) {
        const uint32_t listed = order == RegionOrder::Reversed ? regions - 1 - i : i;
        const uint32_t block_size =
            table.field(entry::kRegionBlockSize + entry::kPerRegion * listed) * kBlockSizeUnit *
            table.interleave();
        fd_set_ebr(bi, i, static_cast<uint32_t>(offset), first_block, counts[listed], block_size,
                   true, 0);
        offset += uint64_t{counts[listed]} * block_size;
        first_block += counts[listed];
    }
    return offset;
}

uint32_t millivolts(uint8_t volts_and_tenths) {
    return (volts_and_tenths >> 4) * kMilliPerUnit + (volts_and_tenths & 0xF) * kMilliPerUnit / 10;
}

}  // namespace

uint32_t cfi_unit(int32_t device_bits, int32_t chip_bits, DeviceInterface fdi) {
    return static_cast<uint32_t>(device_bits / 8) * address_factor(chip_bits, fdi);
}

uint8_t cfi_read_byte(uint64_t ti, uint64_t address, const CfiLayout& layout) {
    const uint8_t bits = layout.device_bits == 8 ? 8 : layout.chip_bits;
    const bool unprobed = bits == 8 && (layout.device_bits == 16 || layout.device_bits == 64);
    if (unprobed || !is_supported_bus(layout.device_bits, bits)) return 0;
    return static_cast<uint8_t>(fd_target_read(ti, address, bits, nullptr));
}

uint16_t cfi_read_field(uint64_t ti, uint64_t address, const CfiLayout& layout) {
    const uint32_t unit = cfi_unit(layout.device_bits, layout.chip_bits, layout.fdi);
    const uint8_t low = cfi_read_byte(ti, address, layout);
    return static_cast<uint16_t>(cfi_read_byte(ti, address + unit, layout) << 8 | low);
}

bool cfi_probe(uint64_t base, uint64_t bi, const CfiLayout& layout, BankSelection& selection,
               arch_info& chip, einfo& e) {
    const CfiTable table{fd_get_ti(bi), base, layout};
    send_query(table, chip, &e);
    if (failed(&e)) return false;
    uint32_t index = entry::kSignature;
    for (const char letter : std::string_view("QRY")) {
        if (!shows_letter(table, index++, letter, chip)) return false;
    }

    if (select_algorithms(table.field(entry::kAlgorithm), chip)) {
        selection.algorithms_selected = true;
    }
    const CfiGeometry geometry = cfi_parse_geometry(base, bi, layout, chip);
    if (geometry == CfiGeometry::Mismatch) {
        selection = {};
        fd_bank_clear(bi);
        return false;
    }
    selection.geometry_selected = geometry == CfiGeometry::Declared;
    return true;
}

CfiGeometry cfi_parse_geometry(uint64_t base, uint64_t bi, const CfiLayout& layout,
                               arch_info& chip) {
    const CfiTable table{fd_get_ti(bi), base, layout};
    chip.fdi = DeviceInterface{static_cast<uint8_t>(table.field(entry::kInterface))};
    if (chip.fdi != layout.fdi) return CfiGeometry::Mismatch;

    const uint32_t device_size = table.interleave() * cfi_pow2(table.byte(entry::kDeviceSize));
    if (base + (device_size - 1) < base) {
        fd_print_string_ti(table.ti, true,
                           "Sanity check failed: Device is mapped past the end of memory\n", false);
    }
    const auto counts = read_block_counts(table);
    if (!counts) return CfiGeometry::Mismatch;

    bool declared = false;
    if (const RegionOrder order = read_extended_table(table, chip); order != RegionOrder::Unknown) {
        const uint64_t total = declare_regions(table, bi, *counts, order);
        declared = fd_f2_device_size(bi) == total && total == device_size && total != 0;
    }

    const uint16_t buffer_log2 = table.field(entry::kWriteBufferSize);
    chip.buf_size = buffer_log2 == 0 ? 0 : static_cast<uint16_t>(cfi_pow2(buffer_log2));
    fd_set_device_ports(bi, layout.device_bits, layout.chip_bits);
    chip.vcc_min_mv = millivolts(table.byte(entry::kVccMin));
    chip.vcc_max_mv = millivolts(table.byte(entry::kVccMax));

    const uint32_t typical_ms = cfi_pow2(table.byte(entry::kTypicalEraseTime));
    const uint32_t longest_ms = typical_ms * cfi_pow2(table.byte(entry::kMaxEraseFactor));
    fd_set_block_erase_timeout_s(bi, static_cast<int32_t>(longest_ms / kMilliPerUnit));
    return declared ? CfiGeometry::Declared : CfiGeometry::Missing;
}
