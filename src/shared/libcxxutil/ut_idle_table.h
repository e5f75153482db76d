// The event loop's table of listeners, which stays consistent while callbacks add and remove them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// Removing a listener only empties its slot. The holes are filled, each with the last slot, when
// no pass over the table is running any more.
template <class Listener>
class ListenerTable {
public:
    struct Slot {
        Listener* listener = nullptr;
        uint32_t flags = 0;
    };

    // While one exists, every listener keeps its index.
    class Pass {
    public:
        explicit Pass(ListenerTable& table) : table_(table) { ++table_.depth_; }
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;
        ~Pass() {
            if (--table_.depth_ == 0) table_.compact();
        }

    private:
        ListenerTable& table_;
    };

    size_t size() const { return slots_.size(); }
    // The reference does not survive a callback, which may append.
    Slot& operator[](size_t index) { return slots_[index]; }

    bool holds(size_t index) const { return index < size() && slots_[index].listener; }
    // size() for a listener that is not there.
    size_t indexOf(const Listener* listener) const {
        return std::ranges::find(slots_, listener, &Slot::listener) - slots_.begin();
    }

    void append(Listener* listener) { slots_.push_back({listener}); }

    bool remove(const Listener* listener) {
        const Pass pass(*this);
        bool found = false;
        for (Slot& slot : slots_) {
            if (slot.listener != listener) continue;
            slot = {};
            found = true;
        }
        return found;
    }

    // Clears the flag, and tells whether it was set. An empty slot has none.
    bool takeFlag(size_t index, uint32_t flag) {
        const bool wasSet = slots_[index].flags & flag;
        slots_[index].flags &= ~flag;
        return wasSet;
    }

    // Calls visit(index, listener) for every listener, also for those added on the way.
    template <class Visit>
    void forEach(Visit visit) {
        const Pass pass(*this);
        for (size_t index = 0; index < slots_.size(); ++index) {
            if (Listener* listener = slots_[index].listener) visit(index, *listener);
        }
    }

private:
    void compact() {
        for (size_t index = 0; index < slots_.size();) {
            if (slots_[index].listener) {
                ++index;
            } else {
                slots_[index] = slots_.back();
                slots_.pop_back();
            }
        }
    }

    std::vector<Slot> slots_;
    int32_t depth_ = 0;
};
