// Messages for the user. Each goes to standard error as "program: prefix: text" and, without its
// line end, to the host log. Formats are those of gen_format.h.
#pragma once

#include <array>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "shared/gen_alloc.h"

inline constexpr uint32_t kMessagePlain = 0;  // an error without a prefix
inline constexpr uint32_t kMessageDisaster = 1;
inline constexpr uint32_t kMessageFatal = 2;
inline constexpr uint32_t kMessageError = 3;
inline constexpr uint32_t kMessageWarning = 4;
inline constexpr uint32_t kMessageInfo = 5;
inline constexpr uint32_t kMessageRaw = 6;  // neither program name nor prefix
inline constexpr uint32_t kMessageCodeCount = 7;

// Added to any code but kMessagePlain, appends the text of errno.
inline constexpr uint32_t kMessageWithErrno = 100;

struct GenMessageHooks {
    void (*message)(uint32_t code, const char* format, va_list arguments) = nullptr;
    void (*raw_message)(uint32_t code, const char* format, va_list arguments) = nullptr;
    void (*print)(const char* format, va_list arguments) = nullptr;
};

extern constinit GenMessageHooks gen_message_hooks;

// Selects the upper-case style of prefixes.
extern constinit bool use_brevon_prefixes;

// Messages so far by code, and those among them of kMessageError or worse.
extern constinit std::array<uint32_t, kMessageCodeCount> gen_error_count;
extern constinit uint32_t gen_total_error_count;

// The hooks' defaults.
void gen_domessage(uint32_t code, const char* format, va_list arguments);
void gen_stderr_vprintf(const char* format, va_list arguments);

// A missing line end is added.
void gen_error(const char* format, ...);
void gen_warning(const char* format, ...);
void gen_info(const char* format, ...);
void gen_message(const char* format, ...);
void gen_fatal_errno(const char* format, ...);  // does not exit
void gen_raw_message(const char* format, ...);

void gen_printf_stderr(const char* format, ...);

// The number of characters the stream accepted; -1 for a null stream or format.
int gen_fprintf(FILE* stream, const char* format, ...);
int gen_vfprintf(FILE* stream, const char* format, va_list arguments);

HookText gen_strprintf(const char* format, ...);
HookText gen_vstrprintf(const char* format, va_list arguments);

// Writes the value in hexadecimal for the letter 'x', in decimal for 'd'.
inline constexpr size_t kStr64Size = 21;
char* gen_str64(char* buffer, int64_t value, char letter);

// Append at buffer[*length] and advance *length, which never passes the limit. The caller
// terminates the text.
void gen_append_bounded(size_t limit, char* buffer, size_t* length, const char* text);
int gen_append_vformat_bounded(size_t limit, char* buffer, size_t* length, const char* format,
                               va_list arguments);
