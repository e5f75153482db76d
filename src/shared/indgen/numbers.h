// Integers from text, alike on every platform. The interface is that of strtoul: base 0 goes by the
// prefix, *end (if asked for) is where the number stopped or the start when there was none, and a
// value out of range gives the nearest limit with errno ERANGE.
#pragma once

#include <cstdint>

// A null text gives 0. gen_strtoi is the same 32 bits, read as signed.
uint32_t gen_strtoul(const char* text, const char** end, int base);
int32_t gen_strtoi(const char* text, const char** end, int base);

// A null text ends the program.
int64_t gen_strtoll(const char* text, const char** end, int base);
uint64_t gen_strtoull(const char* text, const char** end, int base);

// The most negative value stays as it is.
int64_t gen_abs64(int64_t value);
