#include "platform/clock.h"

#include <windows.h>

#include <algorithm>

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
    Sleep(static_cast<DWORD>(std::min<int64_t>(time.count(), INFINITE - 1)));
}

}  // namespace platform
