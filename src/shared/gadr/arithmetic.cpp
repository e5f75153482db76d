// Sums, differences, scaling and alignment of target addresses, and the operators built on them.
#include <bit>
#include <functional>

#include "shared/gadr/modes.h"
#include "shared/gen_exit.h"
#include "shared/genout.h"

namespace {

void set_offset(gadr* a, uint64_t offset) {
    const uint64_t mask = gadr_mode_traits().offset_mask;
    *a = gadr_from_u64((gadr_to_u64(*a) & ~mask) | (offset & mask));
}

// No carry passes from the offsets to the segments.
template <typename Operation>
gadr combine(gadr a, gadr b, Operation operation) {
    const GadrModeTraits& mode = gadr_mode_traits();
    const auto field = [&](uint64_t mask) {
        return operation(gadr_to_u64(a) & mask, gadr_to_u64(b) & mask) & mask;
    };
    return gadr_from_u64(field(mode.offset_mask) |
                         field(mode.significant_mask & ~mode.offset_mask));
}

template <typename Operation>
void scale(gadr* a, uint32_t factor, Operation operation) {
    GEN_ASSERT(factor != 0);
    if (factor == 1) return;
    if (gadr_mode_is_64bit()) {
        set_offset(a, operation(gadr_offset(*a), std::bit_floor(factor)));
        return;
    }
    if (gadr_is_valid(a)) set_offset(a, operation(gadr_offset(*a), factor));
    if (gadr_mode_is_32bit()) a->hi = 0;
}

gadr& shift(gadr& a, unsigned bits, void (*scale_by)(gadr*, uint32_t)) {
    constexpr unsigned kLongestStep = 30;
    for (; bits > kLongestStep; bits -= kLongestStep) scale_by(&a, 1U << kLongestStep);
    scale_by(&a, 1U << bits);
    return a;
}

}  // namespace

gadr* gadr_add(gadr* out, const gadr* a, const gadr* b) {
    return &(*out = combine(*a, *b, std::plus{}));
}

gadr* gadr_sub(gadr* out, const gadr* a, const gadr* b) {
    return &(*out = combine(*a, *b, std::minus{}));
}

gadr* gadr_add_int(gadr* out, const gadr* a, int32_t n) {
    return gadr_add_u64(out, a, int64_t{n});
}

gadr* gadr_sub_int(gadr* out, const gadr* a, int32_t n) {
    return gadr_sub_u64(out, a, int64_t{n});
}

gadr* gadr_add_u64(gadr* out, const gadr* a, uint64_t n) {
    *out = gadr_from_u64(gadr_significant(*a));
    return gadr_add_u64_to(out, n);
}

gadr* gadr_sub_u64(gadr* out, const gadr* a, uint64_t n) {
    return gadr_add_u64(out, a, -n);
}

gadr* gadr_add_to(gadr* a, const gadr* b) {
    return gadr_add_u64_to(a, gadr_to_u64(*b));
}

gadr* gadr_sub_from(gadr* a, const gadr* b) {
    return gadr_sub(a, a, b);
}

gadr* gadr_add_int_to(gadr* a, int32_t n) {
    return gadr_add_u64_to(a, int64_t{n});
}

gadr* gadr_sub_int_from(gadr* a, int32_t n) {
    return gadr_sub_u64_from(a, int64_t{n});
}

gadr* gadr_add_u64_to(gadr* a, uint64_t n) {
    set_offset(a, gadr_offset(*a) + n);
    return a;
}

gadr* gadr_sub_u64_from(gadr* a, uint64_t n) {
    return gadr_add_u64_to(a, -n);
}

gadr* gadr_add_to_if_valid(gadr* a, const gadr* b) {
    return gadr_is_valid(a) ? gadr_add_to(a, b) : a;
}

gadr* gadr_add_int_to_if_valid(gadr* a, int32_t n) {
    return gadr_is_valid(a) ? gadr_add_int_to(a, n) : a;
}

int32_t gadr_diff_int(const gadr* a, const gadr* b) {
    return static_cast<int32_t>(gadr_diff_i64(a, b));
}

int64_t gadr_diff_i64(const gadr* a, const gadr* b) {
    const uint64_t difference = gadr_offset(*a - *b);
    return gadr_offset_is_16bit() ? static_cast<int16_t>(difference)
                                  : static_cast<int64_t>(difference);
}

gadr* gadr_sign_extend(gadr* a) {
    if (gadr_mode_is_64bit() && a->hi == 0 && a->lo > INT32_MAX) a->hi = UINT32_MAX;
    return a;
}

void gadr_scale_up(gadr* a, uint32_t factor) {
    scale(a, factor, std::multiplies{});
}

void gadr_scale_down(gadr* a, uint32_t factor) {
    scale(a, factor, std::divides{});
}

void gadr_align_down(gadr* a, uint32_t alignment) {
    if (alignment == 0 || gadr_is_invalid(a)) return;
    a->lo -= static_cast<uint32_t>(gadr_offset(*a)) % alignment;
}

void gadr_align_up(gadr* a, uint32_t alignment) {
    if (alignment == 0 || gadr_is_invalid(a)) return;
    if (!std::has_single_bit(alignment)) {
        gen_warning("gadr_align_up: expected alignment to be power of 2");
    }
    const uint64_t low_bits = alignment - 1;
    set_offset(a, (gadr_offset(*a) + low_bits) & ~low_bits);
}

gadr operator+(gadr a, gadr b) {
    return *gadr_add_to(&a, &b);
}

gadr operator-(gadr a, gadr b) {
    return *gadr_sub_from(&a, &b);
}

gadr operator+(gadr a, int32_t n) {
    return *gadr_add_int_to(&a, n);
}

gadr operator-(gadr a, int32_t n) {
    return *gadr_sub_int_from(&a, n);
}

gadr operator+(gadr a, uint32_t n) {
    return *gadr_add_u64_to(&a, n);
}

gadr operator-(gadr a, uint32_t n) {
    return *gadr_sub_u64_from(&a, n);
}

gadr operator+(gadr a, int64_t n) {
    return a + static_cast<uint64_t>(n);
}

gadr operator-(gadr a, int64_t n) {
    return a - static_cast<uint64_t>(n);
}

gadr operator+(gadr a, uint64_t n) {
    return gadr_from_u64(gadr_to_u64(a) + n);
}

gadr operator-(gadr a, uint64_t n) {
    return gadr_from_u64(gadr_to_u64(a) - n);
}

gadr operator&(gadr a, uint32_t bits) {
    return a &= bits;
}

gadr& operator&=(gadr& a, gadr b) {
    return a = {a.lo & b.lo, a.hi & b.hi};
}

gadr& operator|=(gadr& a, gadr b) {
    return a = {a.lo | b.lo, a.hi | b.hi};
}

gadr& operator&=(gadr& a, uint32_t bits) {
    return a = {a.lo & bits, a.hi};
}

gadr& operator|=(gadr& a, uint32_t bits) {
    return a = {a.lo | bits, a.hi};
}

gadr operator<<(gadr a, unsigned bits) {
    return a <<= bits;
}

gadr operator>>(gadr a, unsigned bits) {
    return a >>= bits;
}

gadr& operator<<=(gadr& a, unsigned bits) {
    return shift(a, bits, gadr_scale_up);
}

gadr& operator>>=(gadr& a, unsigned bits) {
    return shift(a, bits, gadr_scale_down);
}

gadr operator++(gadr& a, int) {
    const gadr old = a;
    gadr_add_u64_to(&a, 1);
    return old;
}

gadr operator--(gadr& a, int) {
    const gadr old = a;
    gadr_sub_u64_from(&a, 1);
    return old;
}
