#include "platform/clock.h"

#include <windows.h>

namespace platform {

uint32_t tick_count() {
    return GetTickCount();
}

WallClockTime wall_clock() {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return WallClockTime(int64_t{now.dwHighDateTime} << 32 | now.dwLowDateTime);
}

}  // namespace platform
