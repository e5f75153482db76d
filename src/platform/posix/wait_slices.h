// Waiting for a child with a time limit. The system tells of a child's end by a signal, which
// belongs to the host, so these waits look again at growing intervals instead.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace platform {

// Calls attempt(milliseconds it may block) until it gives true or the time is up; the last call
// has no time left. A negative time-out is no limit.
template <typename Attempt>
bool wait_in_slices(int32_t timeout_ms, Attempt attempt) {
    using namespace std::chrono;
    constexpr int64_t kLongestSliceMs = 16;
    const auto deadline = steady_clock::now() + milliseconds(timeout_ms);
    for (int64_t slice = 1;; slice = std::min(2 * slice, kLongestSliceMs)) {
        const int64_t left =
            timeout_ms < 0 ? slice : ceil<milliseconds>(deadline - steady_clock::now()).count();
        if (attempt(static_cast<int>(std::clamp<int64_t>(left, 0, slice)))) return true;
        if (left <= 0) return false;
    }
}

}  // namespace platform
