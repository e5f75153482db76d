// What each address mode is called and which bits count in it.
#pragma once

#include <cstdint>

#include "shared/gadr.h"

struct GadrModeTraits {
    const char* name = nullptr;
    uint8_t encoding = 0;
    int address_bytes = 0;
    int segment_bytes = 0;
    uint64_t offset_mask = 0;
    uint64_t significant_mask = 0;  // offset and segment
    const char* misfit_warning = nullptr;
};

const GadrModeTraits& gadr_mode_traits();

inline uint64_t gadr_offset(gadr a) {
    return gadr_to_u64(a) & gadr_mode_traits().offset_mask;
}

inline uint64_t gadr_significant(gadr a) {
    return gadr_to_u64(a) & gadr_mode_traits().significant_mask;
}

inline bool gadr_offset_is_16bit() {
    return gadr_mode_traits().offset_mask == UINT16_MAX;
}
