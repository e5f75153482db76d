// Reading the identifier codes. RAM, an empty bus or chips of another width also answer something,
// so the codes must show again where real chips repeat them.
#include "services/flash/driver_jedec/id_probe.h"
#include "services/flash/scs/scs.h"

namespace {

// In chip addresses.
constexpr uint32_t kNearRepeat = 4;
constexpr uint32_t kRepeat = 8;
constexpr uint32_t kCfiSignature = 16;

// The first two letters of a CFI table, as a target of either byte order reads them.
constexpr uint64_t kSignatureBigEndian = 'Q' << 16 | 'R';
constexpr uint64_t kSignatureLittleEndian = 'R' << 16 | 'Q';

struct Codes {
    uint64_t maker = 0;
    uint64_t device = 0;
};

bool four_chips_fit(const IdProbe& probe, Codes codes) {
    const uint64_t repeated = probe.read(kRepeat * probe.unit, probe.busBits());
    return probe.read(0, probe.busBits()) == repeated && probe.otherChipsShow(0, codes.maker) &&
           probe.otherChipsShow(probe.unit, codes.device);
}

bool one_x8_chip_fits(const IdProbe& probe, Codes codes) {
    return probe.read(kNearRepeat * probe.unit, 8) == codes.maker &&
           probe.read((kRepeat + 1) * probe.unit, 8) == codes.device;
}

bool one_x16_chip_fits(const IdProbe& probe, Codes codes) {
    const uint64_t repeated = probe.read(kRepeat * probe.unit, 32);
    const uint64_t signature = probe.read(kCfiSignature * probe.unit, 32);
    const bool is_chip = probe.read(0, 32) == repeated || repeated == 0 ||
                         signature == kSignatureBigEndian || signature == kSignatureLittleEndian;
    const uint64_t high_byte = codes.maker >> 8;
    return is_chip && (high_byte == 0 || high_byte == (codes.maker & 0xFF));
}

bool two_x16_chips_fit(const IdProbe& probe, Codes codes) {
    constexpr uint32_t kBusBytes = 4;
    const uint64_t repeated = probe.read(kRepeat * probe.unit, 64);
    const bool are_chips =
        probe.read(0, 64) == repeated || all_set(repeated, make_cmd_word64(kErasedByte, 16));
    return are_chips && probe.otherChipsShow(0, codes.maker) &&
           probe.otherChipsShow(kBusBytes, codes.device);
}

bool layout_fits(const IdProbe& probe, Codes codes) {
    const bool x16 = probe.chip_bits == 16;
    switch (probe.chips) {
        case 1: return x16 ? one_x16_chip_fits(probe, codes) : one_x8_chip_fits(probe, codes);
        case 2: return x16 && two_x16_chips_fit(probe, codes);
        case 4: return four_chips_fit(probe, codes);
        default: return false;
    }
}

bool read_id(const IdProbe& probe, uint64_t bi, bool set_ports, arch_info& chip) {
    for (const ScsCommand command : {ScsCommand::ReadArray, ScsCommand::ReadIdentifier}) {
        probe.write(0, make_cmd_word(static_cast<uint8_t>(command), probe.busBits(),
                                     probe.chip_bits, false));
    }
    const Codes codes{probe.read(0, probe.chip_bits), probe.read(probe.unit, probe.chip_bits)};
    const auto mid = static_cast<uint8_t>(codes.maker);
    if (!odd_parity(mid) || codes.maker == codes.device || !layout_fits(probe, codes)) return false;

    if (set_ports) fd_set_device_ports(bi, probe.busBits(), probe.chip_bits);
    chip.mid = mid;
    chip.did = static_cast<uint16_t>(codes.device);
    if (mid == manufacturer::kSparseIds) chip.has_write_buffer = false;
    return true;
}

}  // namespace

bool scs_read_id_x8(uint64_t base, uint64_t bi, uint16_t unit, uint8_t chips, bool set_ports,
                    arch_info& chip) {
    return read_id({fd_get_ti(bi), base, unit, chips, 8}, bi, set_ports, chip);
}

bool scs_read_id_x16(uint64_t base, uint64_t bi, uint16_t unit, uint8_t chips, bool set_ports,
                     arch_info& chip) {
    return read_id({fd_get_ti(bi), base, unit, chips, 16}, bi, set_ports, chip);
}
