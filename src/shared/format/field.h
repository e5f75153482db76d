// One conversion of the printf engine: its parsed form, and the padding around its text.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "shared/gen_format.h"

enum class ArgumentSize { Char, Short, Int, Wide, Bits64 };

struct FormatConversion {
    void* context = nullptr;
    GenSink sink = nullptr;
    int64_t width = 0;
    std::optional<int64_t> precision;
    bool zero_padded = false;
    bool left_adjusted = false;
    bool alternate = false;
    char positive_sign = '\0';  // '+', ' ' or none
    ArgumentSize size = ArgumentSize::Int;
    char letter = '\0';

    bool upperCase() const { return letter >= 'A' && letter <= 'Z'; }
    char lowerLetter() const {
        return upperCase() ? static_cast<char>(letter - 'A' + 'a') : letter;
    }
    char signFor(bool negative) const { return negative ? '-' : positive_sign; }
};

// A field's content, in order of output. Runs of zeros are counted, since a precision may ask for
// any number of them.
struct FormatField {
    char sign = '\0';
    std::string_view prefix;
    int64_t leading_zeros = 0;
    std::string_view text;
    int64_t trailing_zeros = 0;
    std::string_view exponent;
};

// Each of these writes one padded field and gives its width.
int64_t gen_emit_field(const FormatConversion& conversion, const FormatField& field);
int64_t gen_emit_signed(const FormatConversion& conversion, int64_t value);
int64_t gen_emit_unsigned(const FormatConversion& conversion, uint64_t value);
int64_t gen_emit_radix(const FormatConversion& conversion, uint64_t value, unsigned digit_bits);
int64_t gen_float_format(const FormatConversion& conversion, double value);
