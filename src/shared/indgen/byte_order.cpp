#include "shared/indgen/byte_order.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "shared/genout.h"

namespace {

uint32_t in_order(uint32_t value, bool big_endian) {
    return big_endian == (std::endian::native == std::endian::big) ? value : gen_swap32(value);
}

}  // namespace

bool gen_put_u32(uint32_t value, void* bytes, bool big_endian) {
    if (!bytes) return false;
    value = in_order(value, big_endian);
    std::memcpy(bytes, &value, sizeof value);
    return true;
}

bool gen_get_u32(const void* bytes, uint32_t* value, bool big_endian) {
    if (!bytes || !value) return false;
    uint32_t stored = 0;
    std::memcpy(&stored, bytes, sizeof stored);
    *value = in_order(stored, big_endian);
    return true;
}

bool gen_switch_endian(void* buffer, uint64_t buffer_size, uint64_t unit_size) {
    if (!buffer || unit_size == 0 || buffer_size % unit_size != 0) {
        gen_error("[gen_switch_endian] null buf or unit_size does not divide buf_size evenly");
        return false;
    }
    auto* bytes = static_cast<uint8_t*>(buffer);
    for (uint64_t at = 0; at < buffer_size; at += unit_size) {
        std::reverse(bytes + at, bytes + at + unit_size);
    }
    return true;
}
