#include "shared/gadr/modes.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "shared/genout.h"

namespace {

// Indexed by GadrMode.
constexpr GadrModeTraits kModes[] = {
    {"16bit", 2, 2, 0, UINT16_MAX, UINT16_MAX, "gadr: invalid 16bit address format"},
    {"16bit-16seg", 66, 2, 2, UINT16_MAX, UINT32_MAX, "gadr: invalid 16bit_16seg address format"},
    {"32bit", 4, 4, 0, UINT32_MAX, UINT32_MAX, "gadr: invalid 32bit address format"},
    {"64bit", 8, 8, 0, UINT64_MAX, UINT64_MAX, nullptr},
};

constinit GadrMode current_mode = GadrMode::Bits32;

bool is_known(GadrMode mode) {
    return static_cast<size_t>(mode) < std::size(kModes);
}

const GadrModeTraits& traits_of(GadrMode mode) {
    return kModes[static_cast<size_t>(is_known(mode) ? mode : GadrMode::Bits32)];
}

template <typename Matches>
GadrMode find_mode(Matches matches, const char* error) {
    const auto* found = std::find_if(std::begin(kModes), std::end(kModes), matches);
    if (found != std::end(kModes)) return static_cast<GadrMode>(found - kModes);
    gen_error(error);
    return GadrMode::Bits32;
}

}  // namespace

const GadrModeTraits& gadr_mode_traits() {
    return traits_of(current_mode);
}

GadrMode gadr_set_mode(GadrMode mode) {
    return std::exchange(current_mode, mode);
}

GadrMode gadr_get_mode() {
    return current_mode;
}

bool gadr_mode_is_16bit() {
    return current_mode == GadrMode::Bits16;
}

bool gadr_mode_is_16bit_16seg() {
    return current_mode == GadrMode::Bits16Segmented;
}

bool gadr_mode_is_32bit() {
    return current_mode == GadrMode::Bits32;
}

bool gadr_mode_is_64bit() {
    return current_mode == GadrMode::Bits64;
}

const char* adr_name_from_mode(GadrMode mode) {
    if (is_known(mode)) return traits_of(mode).name;
    gen_error("[adr_name_from_mode]: unknown mode!");
    return "unknown";
}

GadrMode gadr_get_mode_for_adr_byte_size(int address_bytes, int segment_bytes) {
    return find_mode(
        [&](const GadrModeTraits& mode) {
            return mode.address_bytes == address_bytes && mode.segment_bytes == segment_bytes;
        },
        "[gadr_get_mode_for_adr_byte_size]: bad adr parameters");
}

uint8_t gadr_encoding_from_mode(GadrMode mode) {
    if (!is_known(mode)) gen_error("[gadr_encoding_from_mode]: unknown mode!");
    return traits_of(mode).encoding;
}

GadrMode gadr_mode_from_encoding(uint8_t encoding) {
    return find_mode([&](const GadrModeTraits& mode) { return mode.encoding == encoding; },
                     "[gadr_mode_from_encoding]: unknown mode!");
}

bool gadr_check_mode(gadr* a, bool report) {
    const uint64_t value = gadr_to_u64(*a);
    // All ones, in one word or both, stands for the invalid address.
    if (value == gadr_significant(*a) || value == UINT32_MAX || value == UINT64_MAX) return true;
    if (report) gen_warning(gadr_mode_traits().misfit_warning);
    a->hi = 0;
    return false;
}
