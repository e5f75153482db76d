// The library's own printf engine, which formats alike on every platform.
//
// It differs from the C library's in these points:
// - "l" leaves an integer at 32 bits; "I64", "I", "ll", "L", "j", "z" and "t" make it 64.
// - "%lc" and "%ls" take char16_t. "%p" prints bare hexadecimal digits.
// - Conversion letters match in either case, and an unknown one prints itself.
// - Floating point takes its digits from the exact value of the double and rounds them half up,
//   to at most 17 significant digits; any further digits are zeros.
//
// Functions that take a va_list by value read a copy of it, so the caller can use it again.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

// Declares `list` as the variable arguments that follow the parameter `last`. It needs no va_end,
// which does nothing on the supported compilers.
#define GEN_VARARGS(list, last) \
    va_list list;               \
    va_start(list, last)

using GenSink = void (*)(char character, void* context);

// What strict formatting refuses.
inline constexpr int kFormatRefusedCount = 1;     // "%n"
inline constexpr int kFormatRefusedNullText = 2;  // a null argument for "%s"
inline constexpr int kFormatFailedField = 3;      // a wide character that the locale does not have

// Hands each character to the sink, or only counts when there is none. Gives the number of
// characters, or -1 when a field failed. With `strict`, the reason for -1 is stored there.
int gen_doprint(void* context, GenSink sink, const char* format, va_list* arguments, int* strict);
int gen_vcprintf(void* context, GenSink sink, const char* format, va_list arguments);

// Cut the text to fit `size` bytes with its terminator, and give the length it has uncut.
int gen_snprintf(char* buffer, size_t size, const char* format, ...);
int gen_vsnprintf(char* buffer, size_t size, const char* format, va_list arguments);

// Strict when on_error is given; a refusal then gives on_error's result.
int gen_vsnprintf_checked(char* buffer, size_t size, const char* format, va_list arguments,
                          int (*on_error)(int refusal));

// The formatted text as a standard string.
std::string format_text(const char* format, ...);
std::string vformat_text(const char* format, va_list arguments);

struct GenBufferSink {
    char* position = nullptr;
    int64_t room = 0;
};

// The sink for a GenBufferSink. Characters for which there is no room are dropped.
void gen_buffer_sink(char character, void* context);

// Stores the character and gives the next position.
char16_t* gen_put_wide(char16_t* position, char16_t character);
