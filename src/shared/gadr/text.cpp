// Printing and parsing of target addresses.
#include <algorithm>
#include <string>

#include "shared/gadr/modes.h"
#include "shared/gen_exit.h"
#include "shared/gen_format.h"
#include "shared/genout.h"
#include "shared/indgen/char_class.h"
#include "shared/indgen/hex.h"
#include "shared/indgen/numbers.h"
#include "shared/indgen/strings.h"

namespace {

constexpr int kRingSize = 8;
constexpr size_t kFormatBlockSize = 56;
constexpr size_t kModeBlockSize = 32;
constexpr int kWordBytes = 4;
constexpr int kWordDigits = 2 * kWordBytes;
constexpr char kDefaultSeparator = '_';

uint32_t low_bytes(uint32_t word, int count) {
    return count >= kWordBytes ? word : word & ((1U << 8 * count) - 1);
}

const char* format_in_mode(gadr a, bool leading_zeros) {
    const gadr shown = gadr_from_u64(gadr_significant(a));
    char* text = gen_scratch_buffer(kRingSize, kModeBlockSize);
    const bool short_word = gadr_offset_is_16bit() && shown.lo <= UINT16_MAX;
    const int digits = !leading_zeros ? 1 : short_word ? kWordDigits / 2 : kWordDigits;
    if (gadr_mode_is_64bit() && (leading_zeros || shown.hi != 0)) {
        gen_snprintf(text, kModeBlockSize, "0x%0*x_%08x", digits, shown.hi, shown.lo);
    } else {
        gen_snprintf(text, kModeBlockSize, "0x%0*x", digits, shown.lo);
    }
    return text;
}

// Shifts up to a word's digits into the value, and gives their number.
int take_word_digits(const char*& text, uint64_t& value) {
    int count = 0;
    for (; count < kWordDigits && gen_isxdigit(*text); ++count) {
        value = value * 16 + gen_hex_digit_value(*text++);
    }
    return count;
}

}  // namespace

void gadr_format(gadr a, char* buffer, int byte_width, char separator) {
    if (byte_width <= kWordBytes && a.hi != 0) byte_width = 0;
    if (byte_width < 0 || byte_width > 2 * kWordBytes) byte_width = 2 * kWordBytes;
    const char between[] = {separator, '\0'};
    if (byte_width == 0 && a.hi == 0) {
        gen_snprintf(buffer, kGadrTextSize, "%#x", a.lo);
    } else if (byte_width == 0) {
        gen_snprintf(buffer, kGadrTextSize, "0x%x%s%08x", a.hi, between, a.lo);
    } else if (byte_width <= kWordBytes) {
        gen_snprintf(buffer, kGadrTextSize, "0x%0*x", 2 * byte_width, low_bytes(a.lo, byte_width));
    } else {
        const int high_bytes = byte_width - kWordBytes;
        gen_snprintf(buffer, kGadrTextSize, "0x%0*x%s%08x", 2 * high_bytes,
                     low_bytes(a.hi, high_bytes), between, a.lo);
    }
}

HookText gadr_format_alloc(gadr a, int byte_width) {
    HookText text = hook_allocate<char>(kFormatBlockSize);
    gadr_format(a, text.get(), byte_width, '\0');
    return text;
}

const char* gadr_format_scratch(gadr a, int byte_width, char separator) {
    char* text = gen_scratch_buffer(kRingSize, kFormatBlockSize);
    gadr_format(a, text, byte_width, separator);
    return text;
}

const char* gadr_format_text(gadr a, int byte_width, char separator) {
    if (byte_width == 0 && gadr_to_u64(a) == 0) return "0x0";
    return gadr_format_scratch(a, byte_width, separator);
}

const char* gadr_format_mode(gadr a) {
    return format_in_mode(a, true);
}

const char* gadr_format_short(gadr a) {
    return format_in_mode(a, false);
}

const char* gadr_from_string(gadr* out, const char* text, char separator) {
    constexpr size_t kMostCharacters = 31;
    if (!text) {
        *out = gadr_invalid();
        return nullptr;
    }
    if (separator == '\0') separator = kDefaultSeparator;
    const char* body = gen_strprefix(text, "0x") ? text + 2 : "";
    size_t digits = 0;
    size_t run = 0;
    for (; gen_isxdigit(body[run]) || body[run] == separator; ++run) {
        if (gen_isxdigit(body[run])) ++digits;
    }

    const char* end = nullptr;
    if (digits <= kWordDigits) {
        *out = gadr_from_u32(gen_strtoul(text, &end, 0));
        return end;
    }
    // Separators stand just before the low word's digits.
    const std::string taken(body, std::min(run, kMostCharacters));
    const size_t low_start = std::min(run - kWordDigits, taken.size());
    out->hi = gen_strtoul(taken.substr(0, digits - kWordDigits).c_str(), nullptr, 16);
    out->lo = gen_strtoul(taken.c_str() + low_start, &end, 16);
    return body + (end - taken.c_str());
}

const char* gadr_scan_hex(const char* text, uint32_t* low, uint32_t* high) {
    while (*text == ' ' || (*text >= '\b' && *text <= '\r')) ++text;
    if (gen_strprefix_nocase(text, "0x")) text += 2;
    uint64_t value = 0;
    if (take_word_digits(text, value) == kWordDigits) {
        if (*text == kDefaultSeparator) ++text;
        take_word_digits(text, value);
    }
    *low = gadr_from_u64(value).lo;
    *high = gadr_from_u64(value).hi;
    return text;
}

const char* gadr_scan(const char* text, uint32_t scale, gadr* out) {
    const char* end = gadr_scan_hex(text, &out->lo, &out->hi);
    if (gadr_mode_is_64bit()) {
        if (scale != 1) gen_error("[gadr_scan]: illegal scale factor");
        return end;
    }
    GEN_ASSERT(scale != 0);
    *out = gadr_from_u64(gadr_offset(gadr_from_u32(out->lo / scale)));
    return end;
}

bool gadr_scan_next(const char** text, uint32_t scale, gadr* out) {
    const char* start = *text;
    *text = gadr_scan(start, scale, out);
    return *text != start;
}
