#include "services/flash/driver_jedec/bus_width.h"

#include <algorithm>

#include "services/flash/driver_jedec/command_word.h"
#include "services/flash/driver_jedec/cpu_family.h"
#include "services/flash/driver_jedec/host_calls.h"

namespace {

constexpr uint32_t kChipSelects = 8;
constexpr uint8_t kUnknownWidth = 0;

uint32_t read_register(uint64_t ti, uint32_t address, uint32_t index = 0) {
    return static_cast<uint32_t>(fd_target_read(ti, address + index * 4, 32, nullptr));
}

uint32_t bit_field(uint64_t value, unsigned highest, unsigned lowest) {
    return static_cast<uint32_t>(value >> lowest & low_bits(highest - lowest + 1));
}

uint8_t movable_chip_select_width(uint64_t ti, uint64_t base) {
    constexpr uint32_t kChipId = 0xFFF00000;
    constexpr uint32_t kKnownCore = 2;
    constexpr uint32_t kKnownSeries[] = {0x40, 0x55, 0x63};
    constexpr uint32_t kFirstChipSelect = 0xFFE00000;
    constexpr uint32_t kEnabled = 1u << 13;
    constexpr uint8_t kWidths[] = {kUnknownWidth, 16, 8, kUnknownWidth};

    const uint32_t id = read_register(ti, kChipId);
    if (bit_field(id, 7, 5) != kKnownCore ||
        std::count(std::begin(kKnownSeries), std::end(kKnownSeries), bit_field(id, 27, 20)) == 0) {
        return kUnknownWidth;
    }
    for (uint32_t i = 0; i < kChipSelects; ++i) {
        const uint32_t select = read_register(ti, kFirstChipSelect, i);
        if (bit_field(select, 31, 20) == bit_field(base, 31, 20) && all_set(select, kEnabled)) {
            return kWidths[bit_field(select, 1, 0)];
        }
    }
    return kUnknownWidth;
}

uint8_t fixed_chip_select_width(uint64_t ti, uint64_t base) {
    constexpr uint32_t kFirstChipSelect = 0xC4000000;
    constexpr uint32_t kGlobalControl = 0xC4000020;
    constexpr uint32_t kAliasRegion = 0x90;
    constexpr uint32_t kEnabled = 1u << 31;
    constexpr uint32_t kNarrow = 1;

    const bool narrow_bus = all_set(read_register(ti, kGlobalControl), kNarrow);
    const uint32_t region = bit_field(base, 31, 24);
    for (uint32_t i = 0; i < kChipSelects; ++i) {
        if (region != i && region != kAliasRegion + i) continue;
        const uint32_t select = read_register(ti, kFirstChipSelect, i);
        if (all_set(select, kEnabled) && all_set(select, kNarrow) == narrow_bus) {
            return narrow_bus ? 8 : 16;
        }
    }
    return kUnknownWidth;
}

}  // namespace

void guess_bus_width(uint64_t bi, arch_info& chip) {
    const uint64_t ti = fd_get_ti(bi);
    const cpu_subtype subtype = get_cpu_family(ti).subtype;
    const uint64_t base = fd_get_base_address(bi);
    chip.bus_width_hint = kUnknownWidth;
    if (subtype == cpu_subtype::ArmMovableChipSelects) {
        chip.bus_width_hint = movable_chip_select_width(ti, base);
    } else if (subtype == cpu_subtype::ArmFixedChipSelects) {
        chip.bus_width_hint = fixed_chip_select_width(ti, base);
    }
}
