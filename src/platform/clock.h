// The system's clocks.
#pragma once

#include <chrono>
#include <cstdint>

namespace platform {

// Milliseconds from an arbitrary start. Never set back, but wraps.
uint32_t tick_count();

using WallClockTime = std::chrono::duration<int64_t, std::ratio<1, 10'000'000>>;

// The time since 1601-01-01 UTC.
WallClockTime wall_clock();

// No time at all still gives up the processor.
void sleep_for(std::chrono::milliseconds time);

struct TimeOfDay {
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
    int32_t microsecond = 0;
};

TimeOfDay local_time_of_day();

}  // namespace platform
