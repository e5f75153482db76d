#include "shared/format/field.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr size_t kMostDigits = 22;  // 64 bits in octal

void gen_emit_repeat(const FormatConversion& conversion, char character, int64_t count) {
    for (; count > 0; --count) conversion.sink(character, conversion.context);
}

void gen_emit_spaces(const FormatConversion& conversion, int64_t count) {
    gen_emit_repeat(conversion, ' ', count);
}

void emit_text(const FormatConversion& conversion, std::string_view text) {
    for (const char character : text) conversion.sink(character, conversion.context);
}

// These two write digits that stop just before `end`. Zero has none.
std::string_view gen_utoa_backwards(char* end, uint64_t value) {
    char* first = end;
    for (; value != 0; value /= 10) *--first = static_cast<char>('0' + value % 10);
    return {first, end};
}

std::string_view gen_radix_digits(char* end, uint64_t value, unsigned digit_bits, bool upper_case) {
    const char* digits = upper_case ? "0123456789ABCDEF" : "0123456789abcdef";
    char* first = end;
    for (; value != 0; value >>= digit_bits) *--first = digits[value & ((1U << digit_bits) - 1)];
    return {first, end};
}

int64_t gen_emit_digits(FormatConversion conversion, FormatField field) {
    if (conversion.precision) conversion.zero_padded = false;
    const int64_t missing = conversion.precision.value_or(1) - std::ssize(field.text);
    field.leading_zeros = std::max(field.leading_zeros, missing);
    return gen_emit_field(conversion, field);
}

}  // namespace

int64_t gen_emit_field(const FormatConversion& conversion, const FormatField& field) {
    const int64_t length = (field.sign ? 1 : 0) + std::ssize(field.prefix) + field.leading_zeros +
                           std::ssize(field.text) + field.trailing_zeros +
                           std::ssize(field.exponent);
    const int64_t padding = std::max<int64_t>(conversion.width - length, 0);
    if (!conversion.sink) return length + padding;

    const bool pad_left = !conversion.left_adjusted;
    if (pad_left && !conversion.zero_padded) gen_emit_spaces(conversion, padding);
    if (field.sign) conversion.sink(field.sign, conversion.context);
    emit_text(conversion, field.prefix);
    if (pad_left && conversion.zero_padded) gen_emit_repeat(conversion, '0', padding);
    gen_emit_repeat(conversion, '0', field.leading_zeros);
    emit_text(conversion, field.text);
    gen_emit_repeat(conversion, '0', field.trailing_zeros);
    emit_text(conversion, field.exponent);
    if (!pad_left) gen_emit_spaces(conversion, padding);
    return length + padding;
}

int64_t gen_emit_signed(const FormatConversion& conversion, int64_t value) {
    const auto bits = static_cast<uint64_t>(value);
    char digits[kMostDigits];
    return gen_emit_digits(
        conversion, {.sign = conversion.signFor(value < 0),
                     .text = gen_utoa_backwards(std::end(digits), value < 0 ? -bits : bits)});
}

int64_t gen_emit_unsigned(const FormatConversion& conversion, uint64_t value) {
    char digits[kMostDigits];
    return gen_emit_digits(conversion, {.text = gen_utoa_backwards(std::end(digits), value)});
}

int64_t gen_emit_radix(const FormatConversion& conversion, uint64_t value, unsigned digit_bits) {
    const bool upper_case = conversion.upperCase();
    char digits[kMostDigits];
    FormatField field{.text = gen_radix_digits(std::end(digits), value, digit_bits, upper_case)};
    if (conversion.alternate && conversion.lowerLetter() == 'o') {
        field.leading_zeros = 1;
    } else if (conversion.alternate && value != 0) {
        field.prefix = upper_case ? "0X" : "0x";
    }
    return gen_emit_digits(conversion, field);
}
