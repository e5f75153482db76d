// The printf engine's floating-point conversions.
#include <algorithm>
#include <bit>
#include <charconv>
#include <clocale>
#include <cmath>
#include <iterator>
#include <string>
#include <string_view>

#include "shared/format/field.h"

namespace {

constexpr int64_t kDefaultPrecision = 6;
constexpr int64_t kSignificantDigits = 17;

// The value 0.<digits> times ten to the power of `position`. Digits that are missing read as 0.
struct Decimal {
    std::string digits;
    int64_t position = 0;

    char operator[](int64_t index) const {
        return index >= 0 && index < std::ssize(digits) ? digits[index] : '0';
    }
};

enum class Places { Significant, AfterPoint };

// A number as it is printed, without its sign.
struct Notation {
    std::string mantissa;
    int64_t trailing_zeros = 0;
    std::string exponent;
};

// A double is a binary fraction, so its decimal expansion ends; none has more significant digits
// than this.
constexpr int kExactDigits = 767;

// The digits that the engine ever looks at: those it keeps and the one that decides rounding.
constexpr int kUsedDigits = kSignificantDigits + 1;

// Digits asked for beyond the used ones. The C++ library rounds at the last digit it gives, which
// changes a used digit only by a carry that leaves nothing but zeros after the used digits.
constexpr int kGuardDigits = 8;

// What std::to_chars writes besides the digits: the point and an exponent such as "e-308".
constexpr size_t kScientificExtra = 16;
// The first digit and the point, which come before the other digits.
constexpr size_t kLeadBeforeDigits = 2;

// The significant digits and decimal exponent of a positive value, rounded at `digits` digits.
Decimal rounded_decimal(double magnitude, int digits) {
    char text[kExactDigits + kScientificExtra];
    const std::to_chars_result written = std::to_chars(std::begin(text), std::end(text), magnitude,
                                                       std::chars_format::scientific, digits - 1);
    const std::string_view expansion(std::begin(text), written.ptr);
    const size_t marker = expansion.find('e');
    Decimal number{std::string(1, expansion[0])};
    if (marker > kLeadBeforeDigits) {
        number.digits.append(expansion.substr(kLeadBeforeDigits, marker - kLeadBeforeDigits));
    }
    int exponent = 0;
    std::from_chars(expansion.data() + marker + 1 + (expansion[marker + 1] == '+'),
                    expansion.data() + expansion.size(), exponent);
    number.position = exponent + 1;
    return number;
}

// The used digits of a positive value, cut from its exact binary value rather than found by
// scaling, which would round at each step. Most values need only a few digits more than are used;
// only where those could hide a carry is the whole expansion made.
Decimal exact_decimal(double magnitude) {
    Decimal number = rounded_decimal(magnitude, kUsedDigits + kGuardDigits);
    if (number.digits.find_first_not_of('0', kUsedDigits) == std::string::npos) {
        number = rounded_decimal(magnitude, kExactDigits);
    }
    number.digits.resize(kUsedDigits);
    number.digits.erase(number.digits.find_last_not_of('0') + 1);
    return number;
}

void round_up(Decimal& number) {
    while (!number.digits.empty() && number.digits.back() == '9') number.digits.pop_back();
    if (number.digits.empty()) {
        number.digits.push_back('1');
        ++number.position;
    } else {
        ++number.digits.back();
    }
}

// Rounds half up, on the exact value: a tie such as 0.125 to two places gives 0.13.
Decimal gen_float_digits(double magnitude, int64_t places, Places counting) {
    if (magnitude == 0) return {};
    Decimal number = exact_decimal(magnitude);
    const int64_t wanted = counting == Places::AfterPoint ? places + number.position : places;
    if (wanted < 0) return {};
    const int64_t kept = std::min(wanted, kSignificantDigits);
    const bool rounds_up = wanted == kept && number[kept] >= '5';
    if (std::ssize(number.digits) > kept) number.digits.resize(kept);
    if (rounds_up) round_up(number);
    return number;
}

char decimal_point() {
    return *std::localeconv()->decimal_point;
}

std::string exponent_text(char marker, int64_t exponent, size_t least_digits) {
    const std::string digits = std::to_string(std::abs(exponent));
    std::string text{marker, exponent < 0 ? '-' : '+'};
    return text.append(least_digits - std::min(digits.size(), least_digits), '0').append(digits);
}

// Puts the point after `whole` digits of the number and `places` digits after it.
Notation place_point(const Decimal& number, int64_t whole, int64_t places, bool keep_point) {
    Notation text;
    if (whole <= 0) text.mantissa.push_back('0');
    for (int64_t i = 0; i < whole; ++i) text.mantissa += number[i];
    if (places > 0 || keep_point) text.mantissa += decimal_point();
    const int64_t known = std::clamp<int64_t>(std::ssize(number.digits) - whole, 0, places);
    for (int64_t i = 0; i < known; ++i) text.mantissa += number[whole + i];
    text.trailing_zeros = places - known;
    return text;
}

void drop_trailing_zeros(Notation& text) {
    text.trailing_zeros = 0;
    if (text.mantissa.find(decimal_point()) == std::string::npos) return;
    while (text.mantissa.back() == '0') text.mantissa.pop_back();
    if (text.mantissa.back() == decimal_point()) text.mantissa.pop_back();
}

Notation scientific(const FormatConversion& conversion, const Decimal& number, int64_t places) {
    Notation text = place_point(number, 1, places, conversion.alternate);
    const int64_t exponent = number.digits.empty() ? 0 : number.position - 1;
    text.exponent = exponent_text(conversion.upperCase() ? 'E' : 'e', exponent, 2);
    return text;
}

Notation shortest(const FormatConversion& conversion, double magnitude, int64_t digits) {
    constexpr int64_t kLowestFixedPosition = -3;
    const Decimal number = gen_float_digits(magnitude, digits, Places::Significant);
    const int64_t position = magnitude == 0 ? 1 : number.position;
    Notation text = position >= kLowestFixedPosition && position <= digits
                        ? place_point(number, position, digits - position, conversion.alternate)
                        : scientific(conversion, number, digits - 1);
    if (!conversion.alternate) drop_trailing_zeros(text);
    return text;
}

Notation gen_float_decimal(const FormatConversion& conversion, double magnitude) {
    const int64_t precision = conversion.precision.value_or(kDefaultPrecision);
    switch (conversion.lowerLetter()) {
        case 'e':
            return scientific(conversion,
                              gen_float_digits(magnitude, precision + 1, Places::Significant),
                              precision);
        case 'f': {
            const Decimal number = gen_float_digits(magnitude, precision, Places::AfterPoint);
            return place_point(number, number.position, precision, conversion.alternate);
        }
        default: return shortest(conversion, magnitude, std::max<int64_t>(precision, 1));
    }
}

Notation gen_float_hex(const FormatConversion& conversion, double magnitude) {
    constexpr int kFractionBits = 52;
    constexpr int64_t kFractionDigits = kFractionBits / 4;
    constexpr int64_t kExponentBias = 1023;
    constexpr uint64_t kImplicitOne = uint64_t{1} << kFractionBits;

    const auto bits = std::bit_cast<uint64_t>(magnitude);
    const auto biased = static_cast<int64_t>(bits >> kFractionBits);
    const int64_t exponent = bits == 0 ? 0 : std::max<int64_t>(biased, 1) - kExponentBias;
    uint64_t mantissa = (bits % kImplicitOne) | (biased != 0 ? kImplicitOne : 0);

    const int64_t places = conversion.precision.value_or(kFractionDigits);
    if (places < kFractionDigits) mantissa += kImplicitOne >> (4 * places + 1);
    const char* digits = conversion.upperCase() ? "0123456789ABCDEF" : "0123456789abcdef";
    Decimal number;
    for (int shift = kFractionBits; shift >= 0; shift -= 4) {
        number.digits += digits[(mantissa >> shift) % 16];
    }
    Notation text = place_point(number, 1, places, conversion.alternate);
    if (!conversion.precision) {
        drop_trailing_zeros(text);
        if (conversion.alternate && text.mantissa.size() == 1) text.mantissa += decimal_point();
    }
    text.exponent = exponent_text(conversion.upperCase() ? 'P' : 'p', exponent, 1);
    return text;
}

int64_t gen_float_special(const FormatConversion& conversion, double value) {
    const bool upper_case = conversion.upperCase();
    const char* text =
        std::isnan(value) ? (upper_case ? "NAN" : "nan") : (upper_case ? "INF" : "inf");
    return gen_emit_field(conversion, {.sign = conversion.signFor(value < 0), .text = text});
}

}  // namespace

int64_t gen_float_format(const FormatConversion& conversion, double value) {
    if (!std::isfinite(value)) return gen_float_special(conversion, value);
    const bool hex = conversion.lowerLetter() == 'a';
    const Notation text = (hex ? gen_float_hex : gen_float_decimal)(conversion, std::fabs(value));
    // Negative zero keeps its sign, as in the C library.
    return gen_emit_field(conversion, {.sign = conversion.signFor(std::signbit(value)),
                                       .prefix = hex ? (conversion.upperCase() ? "0X" : "0x") : "",
                                       .text = text.mantissa,
                                       .trailing_zeros = text.trailing_zeros,
                                       .exponent = text.exponent});
}
