/*
 * Reads the steady and the real-time clock and sleeps; setting the system time leaves the tick
 * count alone.
 */
#include "platform/clock.h"

#include <cerrno>
#include <ctime>

namespace platform {

using namespace std::chrono;

uint32_t tick_count() {
    const auto now = steady_clock::now().time_since_epoch();
    // The cast keeps the low 32 bits, so the count starts again at 0 after 2^32 ms, about 49.7
    // days.
    return static_cast<uint32_t>(duration_cast<milliseconds>(now).count());
}

WallClockTime wall_clock() {
    // 134774 days, which are added to the time since 1970.
    constexpr auto kUnixEpoch = sys_days(January / 1 / 1970) - sys_days(January / 1 / 1601);
    return kUnixEpoch + duration_cast<WallClockTime>(system_clock::now().time_since_epoch());
}

void sleep_for(milliseconds time) {
    // nanosleep stores the unslept rest here, so a sleep cut short by a signal resumes with what
    // is left.
    timespec left{duration_cast<seconds>(time).count(), nanoseconds(time % seconds(1)).count()};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

TimeOfDay local_time_of_day() {
    constexpr int kNanosecondsPerMicrosecond = 1000;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    return {local.tm_hour, local.tm_min, local.tm_sec,
            static_cast<int32_t>(now.tv_nsec / kNanosecondsPerMicrosecond)};
}

}  // namespace platform
