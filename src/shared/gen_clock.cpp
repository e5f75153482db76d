#include "shared/gen_clock.h"

#include <chrono>

#include "platform/clock.h"

int64_t ut_tick_count() {
    return static_cast<int32_t>(platform::tick_count());
}

int64_t ut_time_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(platform::wall_clock()).count();
}

int64_t ut_time_us() {
    return std::chrono::duration_cast<std::chrono::microseconds>(platform::wall_clock()).count();
}
