#include "shared/indgen/numbers.h"

#include <cerrno>
#include <cstring>
#include <limits>

#include "shared/gen_exit.h"

namespace {

constexpr int kMaxBase = 36;

// Where the 32-bit conversions, which follow the C runtime, differ from the 64-bit ones.
struct Syntax {
    const char* leading_space = nullptr;
    bool bare_prefix_is_zero = false;  // "0x" without a digit after it
};

constexpr Syntax kRuntimeSyntax{" \t\n\v\f\r", true};
constexpr Syntax kOwnSyntax{" \b\t\n\v\f\r", false};

struct Number {
    uint64_t magnitude = 0;
    bool negative = false;
    bool overflowed = false;

    // Whether the magnitude is out of range, which sets errno.
    bool exceeds(uint64_t limit) const {
        if (!overflowed && magnitude <= limit) return false;
        errno = ERANGE;
        return true;
    }

    uint64_t bits() const { return negative ? 0 - magnitude : magnitude; }
};

int digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return kMaxBase;
}

Number scan(const char* text, const char** end, int base, const Syntax& syntax) {
    if (end) *end = text;
    if (base != 0 && (base < 2 || base > kMaxBase)) {
        errno = EINVAL;
        return {};
    }
    const char* next = text + std::strspn(text, syntax.leading_space);
    Number number{.negative = *next == '-'};
    if (*next == '-' || *next == '+') ++next;
    if ((base == 0 || base == 16) && next[0] == '0' && (next[1] == 'x' || next[1] == 'X')) {
        if (end && syntax.bare_prefix_is_zero) *end = next + 1;
        base = 16;
        next += 2;
    } else if (base == 0) {
        base = *next == '0' ? 8 : 10;
    }
    for (int digit = 0; (digit = digit_value(*next)) < base;) {
        number.overflowed |= __builtin_mul_overflow(number.magnitude, base, &number.magnitude);
        number.overflowed |= __builtin_add_overflow(number.magnitude, digit, &number.magnitude);
        ++next;
        if (end) *end = next;
    }
    return number;
}

}  // namespace

uint32_t gen_strtoul(const char* text, const char** end, int base) {
    if (!text) {
        if (end) *end = nullptr;
        return 0;
    }
    constexpr uint32_t kMax = std::numeric_limits<uint32_t>::max();
    const Number number = scan(text, end, base, kRuntimeSyntax);
    return number.exceeds(kMax) ? kMax : static_cast<uint32_t>(number.bits());
}

int32_t gen_strtoi(const char* text, const char** end, int base) {
    return static_cast<int32_t>(gen_strtoul(text, end, base));
}

int64_t gen_strtoll(const char* text, const char** end, int base) {
    if (!text) gen_error_exit(kExitFatal, "gen_strtoll(): str is NULL");
    using Limits = std::numeric_limits<int64_t>;
    const Number number = scan(text, end, base, kOwnSyntax);
    const int64_t limit = number.negative ? Limits::min() : Limits::max();
    return number.exceeds(static_cast<uint64_t>(limit)) ? limit
                                                        : static_cast<int64_t>(number.bits());
}

uint64_t gen_strtoull(const char* text, const char** end, int base) {
    if (!text) gen_error_exit(kExitFatal, "gen_strtoull(): str is NULL");
    constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
    const Number number = scan(text, end, base, kOwnSyntax);
    return number.exceeds(kMax) ? kMax : number.bits();
}

int64_t gen_abs64(int64_t value) {
    return value < 0 ? static_cast<int64_t>(0 - static_cast<uint64_t>(value)) : value;
}
