// Tests, comparisons and ranges of target addresses.
#include "shared/gadr/modes.h"
#include "shared/genout.h"

namespace {

int compare(uint64_t a, uint64_t b) {
    return a < b ? -1 : a > b ? 1 : 0;
}

// The value by which the smaller or larger of two addresses is chosen.
uint64_t extent(const gadr* a) {
    return gadr_mode_is_64bit() ? gadr_to_u64(*a) : a->lo;
}

void report_16bit_extent() {
    if (gadr_mode_is_16bit()) gen_error("gadr: unimplemented 16bit case");
}

bool wrap_accepted(uint64_t low, uint64_t high, uint64_t mask) {
    if (mask == UINT64_MAX) return gadr_from_u64(low).hi == UINT32_MAX && high <= UINT32_MAX;
    return ((high - low) & mask) <= mask / 2;
}

// Where x lies in an address space of the mask's width.
int position(uint64_t x, uint64_t low, uint64_t high, uint64_t mask) {
    x &= mask;
    low &= mask;
    high &= mask;
    const int outside = x < low ? -1 : 1;
    if (high >= low) return x >= low && x < high ? 0 : outside;
    if (x >= high && x < low) return outside;
    if (wrap_accepted(low, high, mask)) return 0;
    gen_warning("gadr: invalid range");
    return outside;
}

uint64_t mode_mask() {
    return gadr_mode_traits().significant_mask;
}

bool beyond_32_bits(const gadr* x) {
    return gadr_significant(*x) > UINT32_MAX;
}

}  // namespace

bool gadr_is_invalid(const gadr* a) {
    return gadr_offset(*a) == gadr_mode_traits().offset_mask;
}

bool gadr_is_valid(const gadr* a) {
    return !gadr_is_invalid(a);
}

bool gadr_is_zero(const gadr* a) {
    return a->hi == 0 && (gadr_mode_is_16bit_16seg() ? gadr_offset(*a) : a->lo) == 0;
}

bool gadr_is_nonzero(const gadr* a) {
    return !gadr_is_zero(a);
}

bool gadr_is_zero_or_invalid(const gadr* a) {
    return extent(a) == 0 || gadr_is_invalid(a);
}

bool gadr_is_valid_nonzero(const gadr* a) {
    return gadr_offset(*a) != 0 && gadr_is_valid(a);
}

int gadr_compare(const gadr* a, const gadr* b) {
    return compare(gadr_significant(*a), gadr_significant(*b));
}

int gadr_compare_u64(const gadr* a, uint64_t value) {
    return compare(gadr_significant(*a), value);
}

int gadr_compare_u32(const gadr* a, uint32_t value) {
    return gadr_compare_u64(a, value);
}

bool gadr_less(const gadr* a, const gadr* b) {
    return gadr_compare(a, b) < 0;
}

bool gadr_less_equal(const gadr* a, const gadr* b) {
    return gadr_compare(a, b) <= 0;
}

bool gadr_equal(const gadr* a, const gadr* b) {
    return gadr_compare(a, b) == 0;
}

bool gadr_not_equal(const gadr* a, const gadr* b) {
    return gadr_compare(a, b) != 0;
}

bool gadr_less_u32(const gadr* a, uint32_t value) {
    return gadr_compare_u32(a, value) < 0;
}

bool gadr_less_equal_u32(const gadr* a, uint32_t value) {
    return gadr_compare_u32(a, value) <= 0;
}

const gadr* gadr_min_ptr(const gadr* a, const gadr* b) {
    report_16bit_extent();
    return extent(a) < extent(b) ? a : b;
}

const gadr* gadr_max_ptr(const gadr* a, const gadr* b) {
    report_16bit_extent();
    if (extent(a) == extent(b)) return gadr_mode_is_64bit() ? a : b;
    return extent(a) > extent(b) ? a : b;
}

gadr* gadr_min(gadr* out, const gadr* a, const gadr* b) {
    return &(*out = gadr_from_u64(extent(gadr_min_ptr(a, b))));
}

gadr* gadr_max(gadr* out, const gadr* a, const gadr* b) {
    return &(*out = gadr_from_u64(extent(gadr_max_ptr(a, b))));
}

bool gadr_range_ok(const gadr* low, const gadr* high) {
    return gadr_less_equal(low, high) ||
           wrap_accepted(gadr_to_u64(*low), gadr_to_u64(*high), mode_mask());
}

bool gadr_range_bad(const gadr* low, const gadr* high) {
    return !gadr_range_ok(low, high);
}

int gadr_range_position(const gadr* x, const gadr* low, const gadr* high) {
    return position(gadr_to_u64(*x), gadr_to_u64(*low), gadr_to_u64(*high), mode_mask());
}

int gadr_range_position_u32(const gadr* x, uint32_t low, uint32_t high) {
    return beyond_32_bits(x) ? 1 : position(x->lo, low, high, mode_mask() & UINT32_MAX);
}

int gadr_block_position(const gadr* x, const gadr* base, int32_t size) {
    return gadr_block_position_u64(x, base, int64_t{size});
}

int gadr_block_position_u64(const gadr* x, const gadr* base, uint64_t size) {
    return position(gadr_to_u64(*x), gadr_to_u64(*base), gadr_to_u64(*base) + size, mode_mask());
}

int gadr_block_position_u32(const gadr* x, uint32_t base, int32_t size) {
    const gadr start = gadr_from_u32(base);
    return beyond_32_bits(x) ? gadr_block_position(x, &start, size)
                             : gadr_range_position_u32(x, base, base + size);
}

bool gadr_in_range(const gadr* x, const gadr* low, const gadr* high) {
    return gadr_range_position(x, low, high) == 0;
}

bool gadr_below_range(const gadr* x, const gadr* low, const gadr* high) {
    return gadr_range_position(x, low, high) < 0;
}

bool gadr_above_range(const gadr* x, const gadr* low, const gadr* high) {
    return gadr_range_position(x, low, high) > 0;
}
