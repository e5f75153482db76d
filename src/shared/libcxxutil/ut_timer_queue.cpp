#include "shared/libcxxutil/ut_timer_queue.h"

#include <algorithm>

#include "shared/gen_clock.h"

void TimerQueue::add(TimerListener* listener, uint32_t intervalMs, uint32_t now) {
    insertSorted({listener, intervalMs, now + intervalMs, ++lastSerial_}, now);
}

bool TimerQueue::remove(const TimerListener* listener) {
    return std::erase_if(nodes_, [&](const Node& node) { return node.listener == listener; }) > 0;
}

bool TimerQueue::contains(const Node& node) const {
    return std::ranges::count(nodes_, node.serial, &Node::serial) > 0;
}

int32_t TimerQueue::intervalOf(const TimerListener* listener) const {
    const auto node = std::ranges::find(nodes_, listener, &Node::listener);
    return node == nodes_.end() ? -1 : static_cast<int32_t>(node->intervalMs);
}

std::vector<TimerQueue::Node>::const_iterator TimerQueue::first(bool nestedOnly) const {
    return std::ranges::find_if(
        nodes_, [&](const Node& node) { return !nestedOnly || node.listener->mayRunNested(); });
}

int32_t TimerQueue::msUntilNext(uint32_t now, bool nestedOnly) const {
    const auto node = first(nestedOnly);
    return node == nodes_.end() ? -1 : std::max(ut_ticks_between(now, node->due), 0);
}

std::optional<TimerQueue::Node> TimerQueue::popDue(uint32_t now, bool nestedOnly) {
    const auto node = first(nestedOnly);
    if (node == nodes_.end() || ut_ticks_between(node->due, now) < 0) return std::nullopt;
    const Node due = *node;
    nodes_.erase(node);
    return due;
}

void TimerQueue::insertSorted(const Node& node, uint32_t now) {
    const auto later = std::ranges::find_if(nodes_, [&](const Node& other) {
        return ut_ticks_between(now, other.due) > ut_ticks_between(now, node.due);
    });
    nodes_.insert(later, node);
}
