// The event loop's timers in the order in which they fall due, first come first among equals.
// Times are tick counts, compared relative to now so that their wrap does no harm.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "shared/libcxxutil/ut_idle_clients.h"

class TimerQueue {
public:
    struct Node {
        TimerListener* listener = nullptr;
        uint32_t intervalMs = 0;
        uint32_t due = 0;
        // Tells a timer from one that the same listener set after removing it.
        uint64_t serial = 0;
    };

    void add(TimerListener* listener, uint32_t intervalMs, uint32_t now);
    bool remove(const TimerListener* listener);
    bool contains(const Node& node) const;
    // -1 when the listener has no timer.
    int32_t intervalOf(const TimerListener* listener) const;
    size_t count() const { return nodes_.size(); }

    // With `nestedOnly`, these two look only at timers that may run nested.
    // 0 when a timer is overdue, -1 when there is none.
    int32_t msUntilNext(uint32_t now, bool nestedOnly) const;
    std::optional<Node> popDue(uint32_t now, bool nestedOnly);

    void insertSorted(const Node& node, uint32_t now);

private:
    std::vector<Node>::const_iterator first(bool nestedOnly) const;

    std::vector<Node> nodes_;
    uint64_t lastSerial_ = 0;
};
