// An address on the target. Values carry no mode of their own: each operation reads the
// process-wide address mode when it is called, and looks only at what is significant in it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "shared/gen_alloc.h"

// In the 16-bit modes the low half of `lo` is the offset, and its high half the segment.
struct gadr {
    uint32_t lo = 0;
    uint32_t hi = 0;
};

constexpr gadr gadr_copy(gadr a) {
    return a;
}

constexpr gadr gadr_from_u32(uint32_t value) {
    return {value, 0};
}

constexpr gadr gadr_from_u64(uint64_t value) {
    return {static_cast<uint32_t>(value), static_cast<uint32_t>(value >> 32)};
}

constexpr gadr gadr_zero() {
    return {};
}

constexpr gadr gadr_invalid() {
    return {UINT32_MAX, UINT32_MAX};
}

constexpr uint64_t gadr_to_u64(gadr a) {
    return uint64_t{a.hi} << 32 | a.lo;
}

// ---- Modes

enum class GadrMode { Bits16, Bits16Segmented, Bits32, Bits64 };

// Gives the previous mode. The first is Bits32.
GadrMode gadr_set_mode(GadrMode mode);
GadrMode gadr_get_mode();
bool gadr_mode_is_16bit();
bool gadr_mode_is_16bit_16seg();
bool gadr_mode_is_32bit();
bool gadr_mode_is_64bit();

// What names no mode is reported as an error, and gives "unknown" or the answer for Bits32.
const char* adr_name_from_mode(GadrMode mode);
GadrMode gadr_get_mode_for_adr_byte_size(int address_bytes, int segment_bytes);
uint8_t gadr_encoding_from_mode(GadrMode mode);
GadrMode gadr_mode_from_encoding(uint8_t encoding);

// Clears `hi` of an address that does not fit the mode.
bool gadr_check_mode(gadr* a, bool report);

// ---- Text

// Prints `byte_width` bytes, or without leading zeros for a width of 0 or one too small for `hi`.
// A separator other than NUL goes between the two words.
inline constexpr size_t kGadrTextSize = 20;
void gadr_format(gadr a, char* buffer, int byte_width, char separator);
HookText gadr_format_alloc(gadr a, int byte_width);

// These texts lie in the scratch ring, and outlast seven more of their kind.
const char* gadr_format_scratch(gadr a, int byte_width, char separator);
const char* gadr_format_text(gadr a, int byte_width, char separator);
const char* gadr_format_mode(gadr a);
const char* gadr_format_short(gadr a);

// Each gives the position at which it stopped. gadr_from_string reads what gadr_format writes, and
// C's decimal and octal forms; the others read hexadecimal only. The scale must not be 0.
const char* gadr_from_string(gadr* out, const char* text, char separator);
const char* gadr_scan_hex(const char* text, uint32_t* low, uint32_t* high);
const char* gadr_scan(const char* text, uint32_t scale, gadr* out);

// Advances *text, and tells whether it moved.
bool gadr_scan_next(const char** text, uint32_t scale, gadr* out);

// ---- Tests and comparisons, all unsigned

bool gadr_is_invalid(const gadr* a);
bool gadr_is_valid(const gadr* a);
bool gadr_is_zero(const gadr* a);
bool gadr_is_nonzero(const gadr* a);
bool gadr_is_zero_or_invalid(const gadr* a);
bool gadr_is_valid_nonzero(const gadr* a);

int gadr_compare(const gadr* a, const gadr* b);
int gadr_compare_u64(const gadr* a, uint64_t value);
int gadr_compare_u32(const gadr* a, uint32_t value);
bool gadr_less(const gadr* a, const gadr* b);
bool gadr_less_equal(const gadr* a, const gadr* b);
bool gadr_equal(const gadr* a, const gadr* b);
bool gadr_not_equal(const gadr* a, const gadr* b);
bool gadr_less_u32(const gadr* a, uint32_t value);
bool gadr_less_equal_u32(const gadr* a, uint32_t value);

// In Bits16 these report an error and answer as in Bits32.
gadr* gadr_min(gadr* out, const gadr* a, const gadr* b);
gadr* gadr_max(gadr* out, const gadr* a, const gadr* b);
const gadr* gadr_min_ptr(const gadr* a, const gadr* b);
const gadr* gadr_max_ptr(const gadr* a, const gadr* b);

// ---- Ranges

// A range ends just before `high`. It may wrap past the top of the address space when it covers
// less than half of it; in Bits64, when it runs from the last 4 GiB into the first.
bool gadr_range_ok(const gadr* low, const gadr* high);
bool gadr_range_bad(const gadr* low, const gadr* high);

// -1 below, 0 inside, 1 above. A bad range that would decide the answer gives a warning.
int gadr_range_position(const gadr* x, const gadr* low, const gadr* high);
int gadr_range_position_u32(const gadr* x, uint32_t low, uint32_t high);
int gadr_block_position(const gadr* x, const gadr* base, int32_t size);
int gadr_block_position_u64(const gadr* x, const gadr* base, uint64_t size);
int gadr_block_position_u32(const gadr* x, uint32_t base, int32_t size);
bool gadr_in_range(const gadr* x, const gadr* low, const gadr* high);
bool gadr_below_range(const gadr* x, const gadr* low, const gadr* high);
bool gadr_above_range(const gadr* x, const gadr* low, const gadr* high);

// ---- Arithmetic, which wraps within the mode's offset

// These clear what is not significant. Two addresses' segments are added apart from their offsets.
gadr* gadr_add(gadr* out, const gadr* a, const gadr* b);
gadr* gadr_sub(gadr* out, const gadr* a, const gadr* b);
gadr* gadr_add_int(gadr* out, const gadr* a, int32_t n);
gadr* gadr_sub_int(gadr* out, const gadr* a, int32_t n);
gadr* gadr_add_u64(gadr* out, const gadr* a, uint64_t n);
gadr* gadr_sub_u64(gadr* out, const gadr* a, uint64_t n);

// These change the offset alone, except gadr_sub_from, which works like gadr_sub.
gadr* gadr_add_to(gadr* a, const gadr* b);
gadr* gadr_sub_from(gadr* a, const gadr* b);
gadr* gadr_add_int_to(gadr* a, int32_t n);
gadr* gadr_sub_int_from(gadr* a, int32_t n);
gadr* gadr_add_u64_to(gadr* a, uint64_t n);
gadr* gadr_sub_u64_from(gadr* a, uint64_t n);
gadr* gadr_add_to_if_valid(gadr* a, const gadr* b);
gadr* gadr_add_int_to_if_valid(gadr* a, int32_t n);

int32_t gadr_diff_int(const gadr* a, const gadr* b);
int64_t gadr_diff_i64(const gadr* a, const gadr* b);  // never negative in Bits32

gadr* gadr_sign_extend(gadr* a);

// The factor must not be 0. In Bits64 it is rounded down to a power of two.
void gadr_scale_up(gadr* a, uint32_t factor);
void gadr_scale_down(gadr* a, uint32_t factor);

// An alignment of 0 and an invalid address are left alone.
void gadr_align_down(gadr* a, uint32_t alignment);
void gadr_align_up(gadr* a, uint32_t alignment);

// ---- Operators

gadr operator+(gadr a, gadr b);
gadr operator-(gadr a, gadr b);
gadr operator+(gadr a, int32_t n);
gadr operator-(gadr a, int32_t n);
gadr operator+(gadr a, uint32_t n);
gadr operator-(gadr a, uint32_t n);

// With a 64-bit operand the arithmetic is 64 bits wide in every mode.
gadr operator+(gadr a, int64_t n);
gadr operator-(gadr a, int64_t n);
gadr operator+(gadr a, uint64_t n);
gadr operator-(gadr a, uint64_t n);

// With a 32-bit operand these leave `hi` alone.
gadr operator&(gadr a, uint32_t bits);
gadr& operator&=(gadr& a, gadr b);
gadr& operator|=(gadr& a, gadr b);
gadr& operator&=(gadr& a, uint32_t bits);
gadr& operator|=(gadr& a, uint32_t bits);

gadr operator<<(gadr a, unsigned bits);
gadr operator>>(gadr a, unsigned bits);
gadr& operator<<=(gadr& a, unsigned bits);
gadr& operator>>=(gadr& a, unsigned bits);
gadr operator++(gadr& a, int);
gadr operator--(gadr& a, int);
