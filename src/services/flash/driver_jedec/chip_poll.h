// Waiting for a chip, for a limited time.
#pragma once

#include <algorithm>
#include <cstdint>
#include <ctime>

#include "services/flash/driver_jedec/einfo.h"
#include "services/flash/driver_jedec/host_calls.h"
#include "shared/gen_exit.h"

inline constexpr int32_t kProgramPollSeconds = 2;

// The process's calendar clock, which the user may set while a poll runs.
inline int64_t clock_seconds() {
    return gen_process_hooks.time(nullptr);
}

// Asks `is_done` until it agrees. Gives up once the clock has advanced `seconds`, `e` holds an
// error or the host is gone.
template <class Predicate>
bool poll_chip(int32_t seconds, const einfo* e, Predicate is_done) {
    if (is_done()) return !failed(e);
    int64_t start = clock_seconds();
    for (bool expired = false; !expired && !failed(e) && !host_is_gone();) {
        // The clock comes first, so a chip that finished while the host was stalled is seen.
        const int64_t now = clock_seconds();
        start = std::min(start, now);  // the clock may be set back
        expired = now - start >= seconds;
        if (is_done()) return !failed(e);
    }
    return false;
}

inline void report_programming_error(einfo* e, uint64_t address) {
    report(e, EINFO_FAILED, "Unknown programming error at 0x%.8I64x", address);
}
