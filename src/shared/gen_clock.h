// Clock readings for time-outs, timers and time stamps.
#pragma once

#include <cstdint>

// Milliseconds from an arbitrary start, as a signed 32-bit value that wraps every 49.7 days.
// Compare readings only through ut_ticks_between.
int64_t ut_tick_count();

// Milliseconds from one tick count to another, also across a wrap; negative when `to` is earlier.
constexpr int32_t ut_ticks_between(int64_t from, int64_t to) {
    return static_cast<int32_t>(static_cast<uint32_t>(to) - static_cast<uint32_t>(from));
}

// The wall clock, counted from 1601-01-01 UTC.
int64_t ut_time_ms();
int64_t ut_time_us();
