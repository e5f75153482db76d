// The messages that a transport's listeners have refused for now, kept in the order in which they
// came and filed by what can let each one through, so that finding the next one that may go looks
// only at those that the situation can admit, and no step costs more as more are held back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <optional>
#include <unordered_map>

#include "shared/stp_transport/stp_conversation.h"
#include "shared/stp_transport/stp_message.h"

class STPHeldBack {
    struct Entry;
    using Entries = std::list<Entry>;

public:
    // Which messages the situation can admit at all; the final word is the transport's.
    struct Window {
        // Outside any message: every one.
        bool all = false;
        // Replies and messages that may always be delivered.
        bool unrelated = false;
        // Also those that are not bound to a conversation.
        bool unbound = false;
        // Those nested deeper in this conversation.
        std::optional<STPStamp> conversation;
    };
    using Judge = std::function<bool(const STPMessage&)>;
    using Place = Entries::iterator;

    STPHeldBack() = default;
    // Entries point into the lists of their own holder.
    STPHeldBack(const STPHeldBack&) = delete;
    STPHeldBack& operator=(const STPHeldBack&) = delete;

    bool empty() const { return entries_.empty(); }
    size_t size() const { return entries_.size(); }

    // The message must not change until it is taken.
    void add(STPMessagePtr message);
    // The first to come of those the window admits and `mayGo` lets through.
    std::optional<Place> first(const Window& window, const Judge& mayGo);
    STPMessagePtr take(Place place);
    void removeIf(const std::function<bool(const STPMessage&)>& unwanted);
    void clear();

private:
    // Each in the order of arrival.
    using Filed = std::list<Place>;
    // By the low half of the counter.
    using Levels = std::map<uint16_t, Filed>;

    struct Entry {
        STPMessagePtr message;
        uint64_t arrival = 0;
        uint32_t stamp = 0;
        uint16_t level = 0;
        // Among the unrelated or the unbound, if either.
        Filed* kind = nullptr;
        Filed::iterator inKind;
        Filed::iterator inLevel;
    };

    static void search(const Filed& filed, const Judge& mayGo, std::optional<Place>& best);
    void forget(Place place);

    uint64_t lastArrival_ = 0;
    Entries entries_;
    Filed unrelated_;
    Filed unbound_;
    std::unordered_map<uint32_t, Levels> conversations_;
};
