// Reading the autoselect ids. RAM, an empty bus or chips of another width also answer something,
// so the answers must pass a row of plausibility tests.
#include "services/flash/amd/amd.h"
#include "services/flash/amd/amd_block.h"
#include "services/flash/driver_jedec/id_probe.h"

namespace {

// In chip addresses.
constexpr uint32_t kIdRepeat = 4;
constexpr uint32_t kSecondDeviceId = 14;
constexpr uint32_t kThirdDeviceId = 15;
constexpr uint32_t kCfiSignature = 16;
constexpr uint32_t kDeviceIdRepeat = 17;
constexpr uint32_t kFarRepeat = 4096;

constexpr uint16_t kLongUnlock1 = 0x5555;
constexpr uint8_t kExtendedIdHighByte = 0x22;
constexpr uint8_t kUndriven = 0xFF;
// This manufacturer's chips may leave the upper data lines undriven while they show their ids.
constexpr uint64_t kSparseIdsUndriven = kUndriven << 8 | manufacturer::kSparseIds;

uint8_t low_byte(uint64_t value) {
    return static_cast<uint8_t>(value);
}

uint8_t high_byte(uint64_t value) {
    return static_cast<uint8_t>(value >> 8);
}

struct AutoselectIds {
    uint64_t mask = 0;  // the data lines that carry an id
    uint64_t maker = 0;
    uint64_t device = 0;
};

void enter_autoselect(const IdProbe& probe, uint16_t unlock1, uint16_t unlock2, bool byte_swap,
                      const arch_info& chip) {
    const auto u1 = static_cast<uint16_t>(unlock1 * probe.unit);
    auto u2 = static_cast<uint16_t>(unlock2 * probe.unit);
    const bool half_width = probe.chip_bits * probe.chips * 2u / 8 == probe.unit;
    // The extra address line of a chip wired to half its width lies below those of its full words,
    // half a unit further on the bus.
    if (half_width && low_byte(unlock2) == low_byte(kAmdUnlock2)) {
        u2 = static_cast<uint16_t>(u2 + probe.unit / 2);
    }

    const AmdBlock::Cycle cycles[] = {{u1, AmdCommand::Reset},
                                      {u1, AmdCommand::Unlock1},
                                      {u2, AmdCommand::Unlock2},
                                      {u1, AmdCommand::Autoselect}};
    for (const auto& [offset, command] : cycles) {
        probe.write(offset, amd_command_word(chip, static_cast<uint8_t>(command), probe.busBits(),
                                             probe.chip_bits, byte_swap, CmdMask::Apply));
    }
}

// A lone chip has no neighbour to compare with, but repeats its ids all over its address range.
bool is_single_chip(const IdProbe& probe, const AutoselectIds& ids, uint16_t unlock1) {
    // Zero is the upper byte of a wider chip's manufacturer id, shown since an earlier probe; all
    // ones are the erased cells of a neighbour that this probe's reset took back to read mode. A
    // wider chip's device code with erased upper lines is refused as undriven already.
    if (probe.chip_bits == 8 && (ids.device == 0 || ids.device == ids.mask)) return false;

    const auto id_at = [&](uint32_t address) {
        return probe.read(address * probe.unit, probe.chip_bits) & ids.mask;
    };
    const bool repeats_nearby = id_at(kCfiSignature) != 'Q' && unlock1 != kLongUnlock1 &&
                                ids.maker != manufacturer::kSparseIds;
    if (repeats_nearby && id_at(kDeviceIdRepeat) != ids.device) return false;

    const uint64_t first_pair = probe.read(0, 2 * probe.chip_bits);
    if (probe.read(kFarRepeat * probe.unit, 2 * probe.chip_bits) != first_pair) return false;

    if (high_byte(ids.maker) == low_byte(ids.maker)) return probe.chip_bits != 16;
    return high_byte(ids.maker) == 0 || ids.maker == kSparseIdsUndriven;
}

bool layout_fits(const IdProbe& probe, const AutoselectIds& ids, uint16_t unlock1) {
    switch (probe.chips) {
        case 1: return is_single_chip(probe, ids, unlock1);
        case 2:
            return probe.otherChipsShow(0, ids.maker, ids.mask) &&
                   probe.otherChipsShow(probe.unit, ids.device, ids.mask);
        case 4:
            return probe.otherChipsShow(0, ids.maker) &&
                   probe.otherChipsShow(probe.unit, ids.device);
        default: return false;
    }
}

void store_device_ids(const IdProbe& probe, const AutoselectIds& ids, bool byte_swap,
                      arch_info& chip) {
    const auto read = [&](uint32_t address) {
        return probe.read(address * probe.unit, probe.chip_bits);
    };
    const auto unswapped = [&](uint64_t id) {
        return static_cast<uint32_t>(byte_swap && probe.chip_bits == 16 ? reverse_bytes(id, 16)
                                                                        : id);
    };
    chip.did = unswapped(ids.device);

    const uint64_t second = read(kSecondDeviceId);
    const uint64_t third = read(kThirdDeviceId);
    // A chip that decodes only two id address lines has no room for further ids.
    const bool has_more =
        read(kIdRepeat) != ids.maker ||
        (ids.maker == manufacturer::kLongIds && high_byte(ids.device) == kExtendedIdHighByte);
    if (has_more && (low_byte(second) != kUndriven || low_byte(third) != kUndriven)) {
        chip.did2 = unswapped(second);
        chip.did3 = unswapped(third);
    }
}

}  // namespace

bool amd_read_id(uint64_t base, uint64_t bi, uint16_t unlock1, uint16_t unlock2, uint16_t unit,
                 uint8_t interleave, uint8_t chip_bits, bool set_ports, bool byte_swap,
                 arch_info& chip) {
    const IdProbe probe{fd_get_ti(bi), base, unit, interleave, chip_bits};
    enter_autoselect(probe, unlock1, unlock2, byte_swap, chip);

    const uint64_t maker_lines = probe.read(0, chip_bits);
    const uint64_t device_lines = probe.read(unit, chip_bits);
    AutoselectIds ids;
    ids.mask =
        make_cmd_word(UINT8_MAX, chip_bits, chip.repeat_cmd_bytes ? chip_bits : 8, byte_swap);
    ids.maker = maker_lines & ids.mask;
    ids.device = device_lines & ids.mask;
    const uint8_t mid = byte_swap ? high_byte(ids.maker) : low_byte(ids.maker);

    // On all the lines: the mask of repeated command bytes would hide them.
    const bool upper_lines_undriven = chip_bits == 16 && !byte_swap &&
                                      maker_lines != kSparseIdsUndriven &&
                                      high_byte(device_lines) == kUndriven;
    if (!odd_parity(mid) || ids.maker == ids.device || upper_lines_undriven) return false;
    if (!layout_fits(probe, ids, unlock1)) return false;

    chip.mid = mid;
    store_device_ids(probe, ids, byte_swap, chip);
    if (set_ports || mid == manufacturer::kSparseIds || mid == manufacturer::kOwnUnlock) {
        fd_set_device_ports(bi, interleave * chip_bits, chip_bits);
        chip.unlock1 = unlock1;
        chip.unlock2 = unlock2;
    }
    chip.byte_swap = byte_swap;
    return true;
}
