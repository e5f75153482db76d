#include "platform/clock.h"

#include <windows.h>

#include <algorithm>
#include <bit>

namespace platform {

uint32_t tick_count() {
    return GetTickCount();
}

WallClockTime wall_clock() {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return WallClockTime(int64_t{now.dwHighDateTime} << 32 | now.dwLowDateTime);
}

void sleep_for(std::chrono::milliseconds time) {
    // A time below zero is no time, as elsewhere, and not nearly fifty days.
    Sleep(static_cast<DWORD>(std::clamp<int64_t>(time.count(), 0, INFINITE - 1)));
}

TimeOfDay local_time_of_day() {
    const WallClockTime now = wall_clock();
    const auto universal = std::bit_cast<FILETIME>(now.count());
    FILETIME local{};
    FileTimeToLocalFileTime(&universal, &local);
    SYSTEMTIME calendar{};
    FileTimeToSystemTime(&local, &calendar);
    const auto fraction =
        std::chrono::floor<std::chrono::microseconds>(now % std::chrono::seconds(1));
    return {calendar.wHour, calendar.wMinute, calendar.wSecond,
            static_cast<int32_t>(fraction.count())};
}

}  // namespace platform
