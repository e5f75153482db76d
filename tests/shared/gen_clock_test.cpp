#include "shared/gen_clock.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

TEST(Clock, WallClockCountsFrom1601) {
    constexpr int64_t kSecondsUpTo1970 = 11'644'473'600;
    const auto now = static_cast<double>(std::time(nullptr) + kSecondsUpTo1970);
    EXPECT_NEAR(static_cast<double>(ut_time_ms() / 1000), now, 30);
    EXPECT_NEAR(static_cast<double>(ut_time_us() / 1'000'000), now, 30);
}

TEST(Clock, TicksAreMillisecondsAndSurviveTheWrap) {
    const int64_t start_ms = ut_time_ms();
    const int64_t start = ut_tick_count();
    while (ut_ticks_between(start, ut_tick_count()) < 100) continue;
    EXPECT_GE(ut_time_ms() - start_ms, 50);
    EXPECT_LT(ut_time_ms() - start_ms, 30'000);

    EXPECT_EQ(ut_ticks_between(INT32_MAX - 255, INT32_MIN + 256), 512);
    EXPECT_EQ(ut_ticks_between(256, -256), -512);
}

}  // namespace
