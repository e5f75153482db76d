// The printf engine's walk through a format, and its entry points.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "shared/format/field.h"
#include "shared/gen_format.h"

namespace {

constexpr const char* kNullText = "(null)";
constexpr unsigned kOctalBits = 3;
constexpr unsigned kHexBits = 4;

struct SizeModifier {
    std::string_view text;
    ArgumentSize size;
};

// A modifier comes before those that it starts with.
constexpr SizeModifier kSizeModifiers[] = {
    {"I64", ArgumentSize::Bits64}, {"I", ArgumentSize::Bits64}, {"ll", ArgumentSize::Bits64},
    {"l", ArgumentSize::Wide},     {"L", ArgumentSize::Bits64}, {"j", ArgumentSize::Bits64},
    {"z", ArgumentSize::Bits64},   {"t", ArgumentSize::Bits64}, {"hh", ArgumentSize::Char},
    {"h", ArgumentSize::Short},
};

size_t gen_strnlen_bounded(const char* text, std::optional<int64_t> limit) {
    if (!limit) return std::strlen(text);
    int64_t length = 0;
    while (length < *limit && text[length]) ++length;
    return length;
}

std::optional<std::string> gen_wide_to_mb(char16_t character) {
    char bytes[MB_LEN_MAX];
    const int length = std::wctomb(bytes, character);
    if (length < 0) return std::nullopt;
    return std::string(bytes, length);
}

// The text in the locale's encoding, cut after the last character that fits the limit whole.
std::optional<std::string> gen_wide_bytes(const char16_t* text, std::optional<int64_t> limit) {
    const size_t room = limit ? *limit : SIZE_MAX;
    std::string bytes;
    for (; bytes.size() < room && *text; ++text) {
        const std::optional<std::string> next = gen_wide_to_mb(*text);
        if (!next) return std::nullopt;
        if (bytes.size() + next->size() > room) break;
        bytes += *next;
    }
    return bytes;
}

class FormatWalk {
public:
    FormatWalk(void* context, GenSink sink, const char* format, va_list* arguments, bool strict)
        : output_{context, sink}, next_(format), arguments_(arguments), strict_(strict) {}

    // Gives the reason why the walk stopped early, or 0.
    int run() {
        while (*next_ && refusal_ == 0) {
            const char character = *next_++;
            if (character == '%') {
                convert(parseConversion());
                continue;
            }
            if (output_.sink) output_.sink(character, output_.context);
            ++count_;
        }
        return refusal_ == 0 && count_ > INT_MAX ? kFormatFailedField : refusal_;
    }

    int count() const { return static_cast<int>(count_); }

private:
    template <typename T>
    T take() {
        return va_arg(*arguments_, T);
    }

    bool skip(std::string_view text) {
        if (*next_ != text[0] || std::strncmp(next_, text.data(), text.size()) != 0) return false;
        next_ += text.size();
        return true;
    }

    void parseFlags(FormatConversion& conversion) {
        for (;; ++next_) {
            switch (*next_) {
                case '-': conversion.left_adjusted = true; break;
                case '0': conversion.zero_padded = true; break;
                case '#': conversion.alternate = true; break;
                case '+':
                case ' ':
                    if (conversion.positive_sign != '+') conversion.positive_sign = *next_;
                    break;
                default: return;
            }
        }
    }

    int64_t parseCount() {
        if (skip("*")) return take<int>();
        int64_t count = 0;
        for (; *next_ >= '0' && *next_ <= '9'; ++next_) {
            count = std::min<int64_t>(count * 10 + (*next_ - '0'), INT_MAX);
        }
        return count;
    }

    FormatConversion parseConversion() {
        FormatConversion conversion = output_;
        parseFlags(conversion);
        const int64_t width = parseCount();
        if (width < 0) conversion.left_adjusted = true;
        conversion.width = std::abs(width);
        if (skip(".")) {
            if (const int64_t precision = parseCount(); precision >= 0) {
                conversion.precision = precision;
            }
        }
        while (*next_ == ' ') ++next_;
        for (const SizeModifier& modifier : kSizeModifiers) {
            if (!skip(modifier.text)) continue;
            conversion.size = modifier.size;
            break;
        }
        if (*next_) conversion.letter = *next_++;
        return conversion;
    }

    int64_t takeSigned(ArgumentSize size) {
        switch (size) {
            case ArgumentSize::Bits64: return take<int64_t>();
            case ArgumentSize::Short: return static_cast<int16_t>(take<int>());
            case ArgumentSize::Char: return static_cast<int8_t>(take<int>());
            default: return take<int>();
        }
    }

    uint64_t takeUnsigned(ArgumentSize size) {
        switch (size) {
            case ArgumentSize::Bits64: return take<uint64_t>();
            case ArgumentSize::Short: return static_cast<uint16_t>(take<unsigned>());
            case ArgumentSize::Char: return static_cast<uint8_t>(take<unsigned>());
            default: return take<unsigned>();
        }
    }

    void storeCount(ArgumentSize size) {
        if (strict_) {
            refusal_ = kFormatRefusedCount;
            return;
        }
        switch (size) {
            case ArgumentSize::Bits64: *take<int64_t*>() = count_; break;
            case ArgumentSize::Short: *take<int16_t*>() = static_cast<int16_t>(count_); break;
            case ArgumentSize::Char: *take<char*>() = static_cast<char>(count_); break;
            default: *take<int*>() = count(); break;
        }
    }

    void emit(const FormatConversion& conversion, std::string_view text) {
        count_ += gen_emit_field(conversion, {.text = text});
    }

    void emitConverted(const FormatConversion& conversion, const std::optional<std::string>& text) {
        if (text) {
            emit(conversion, *text);
        } else {
            refusal_ = kFormatFailedField;
        }
    }

    void convertCharacter(const FormatConversion& conversion) {
        const int value = take<int>();
        if (conversion.size == ArgumentSize::Wide) {
            emitConverted(conversion, gen_wide_to_mb(static_cast<char16_t>(value)));
        } else {
            const auto character = static_cast<char>(value);
            emit(conversion, {&character, 1});
        }
    }

    void convertText(FormatConversion conversion) {
        conversion.zero_padded = false;
        const void* argument = take<const void*>();
        if (!argument && strict_) {
            refusal_ = kFormatRefusedNullText;
        } else if (argument && conversion.size == ArgumentSize::Wide) {
            const auto* text = static_cast<const char16_t*>(argument);
            emitConverted(conversion, gen_wide_bytes(text, conversion.precision));
        } else {
            const char* text = argument ? static_cast<const char*>(argument) : kNullText;
            emit(conversion, {text, gen_strnlen_bounded(text, conversion.precision)});
        }
    }

    void convert(const FormatConversion& conversion) {
        const ArgumentSize size = conversion.size;
        switch (conversion.lowerLetter()) {
            case '\0': break;
            case 'a':
            case 'e':
            case 'f':
            case 'g': count_ += gen_float_format(conversion, take<double>()); break;
            case 'd':
            case 'i': count_ += gen_emit_signed(conversion, takeSigned(size)); break;
            case 'u': count_ += gen_emit_unsigned(conversion, takeUnsigned(size)); break;
            case 'o': count_ += gen_emit_radix(conversion, takeUnsigned(size), kOctalBits); break;
            case 'x': count_ += gen_emit_radix(conversion, takeUnsigned(size), kHexBits); break;
            case 'p': count_ += gen_emit_radix(conversion, take<uintptr_t>(), kHexBits); break;
            case 'c': convertCharacter(conversion); break;
            case 's': convertText(conversion); break;
            case 'n': storeCount(size); break;
            default: emit(conversion, {&conversion.letter, 1}); break;
        }
    }

    const FormatConversion output_;
    const char* next_ = nullptr;
    va_list* arguments_ = nullptr;
    bool strict_ = false;
    int64_t count_ = 0;
    int refusal_ = 0;
};

int print_copy(void* context, GenSink sink, const char* format, va_list arguments, int* strict) {
    va_list copy;
    va_copy(copy, arguments);
    const int count = gen_doprint(context, sink, format, &copy, strict);
    va_end(copy);
    return count;
}

}  // namespace

int gen_doprint(void* context, GenSink sink, const char* format, va_list* arguments, int* strict) {
    FormatWalk walk(context, sink, format ? format : kNullText, arguments, strict != nullptr);
    const int refusal = walk.run();
    if (refusal == 0) return walk.count();
    if (strict) *strict = refusal;
    return -1;
}

int gen_vcprintf(void* context, GenSink sink, const char* format, va_list arguments) {
    return print_copy(context, sink, format, arguments, nullptr);
}

int gen_vsnprintf_checked(char* buffer, size_t size, const char* format, va_list arguments,
                          int (*on_error)(int refusal)) {
    GenBufferSink sink{buffer, static_cast<int64_t>(std::min<size_t>(size - 1, INT_MAX))};
    int refusal = 0;
    const int count = print_copy(&sink, size > 0 ? gen_buffer_sink : nullptr, format, arguments,
                                 on_error ? &refusal : nullptr);
    if (size > 0) *sink.position = '\0';
    return on_error && refusal != 0 ? on_error(refusal) : count;
}

int gen_vsnprintf(char* buffer, size_t size, const char* format, va_list arguments) {
    return gen_vsnprintf_checked(buffer, size, format, arguments, nullptr);
}

int gen_snprintf(char* buffer, size_t size, const char* format, ...) {
    GEN_VARARGS(arguments, format);
    return gen_vsnprintf(buffer, size, format, arguments);
}

std::string vformat_text(const char* format, va_list arguments) {
    std::string text;
    const GenSink append = [](char character, void* context) {
        static_cast<std::string*>(context)->push_back(character);
    };
    gen_vcprintf(&text, append, format, arguments);
    return text;
}

std::string format_text(const char* format, ...) {
    GEN_VARARGS(arguments, format);
    return vformat_text(format, arguments);
}

void gen_buffer_sink(char character, void* context) {
    auto* sink = static_cast<GenBufferSink*>(context);
    if (sink->room <= 0) return;
    *sink->position++ = character;
    --sink->room;
}

char16_t* gen_put_wide(char16_t* position, char16_t character) {
    *position = character;
    return position + 1;
}
