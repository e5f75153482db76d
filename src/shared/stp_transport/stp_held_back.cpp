#include "shared/stp_transport/stp_held_back.h"

#include <utility>

namespace {

uint16_t level_of(const STPPacketHeader& header) {
    return static_cast<uint16_t>(header.counter);
}

}  // namespace

void STPHeldBack::add(STPMessagePtr message) {
    const STPPacketHeader& header = message->header;
    const bool unrelated = header.replyTo != 0 || (header.flags & stp_flag::kAlwaysDeliverable);
    const bool unbound = !unrelated && !(header.flags & stp_flag::kConversationBound);
    const uint32_t stamp = header.stamp;
    const uint16_t counter = level_of(header);
    Filed& level = conversations_[stamp][counter];

    const Place place =
        entries_.insert(entries_.end(), {std::move(message), ++lastArrival_, stamp, counter});
    if (unrelated || unbound) {
        place->kind = unrelated ? &unrelated_ : &unbound_;
        place->inKind = place->kind->insert(place->kind->end(), place);
    }
    place->inLevel = level.insert(level.end(), place);
}

// Each list is in the order of arrival, so a search ends where it cannot beat the best so far.
void STPHeldBack::search(const Filed& filed, const Judge& mayGo, std::optional<Place>& best) {
    for (const Place place : filed) {
        if (best && place->arrival > (*best)->arrival) return;
        if (mayGo(*place->message)) {
            best = place;
            return;
        }
    }
}

std::optional<STPHeldBack::Place> STPHeldBack::first(const Window& window, const Judge& mayGo) {
    if (entries_.empty()) return std::nullopt;
    if (window.all) return entries_.begin();

    std::optional<Place> best;
    if (window.unrelated) search(unrelated_, mayGo, best);
    if (window.unbound) search(unbound_, mayGo, best);
    if (window.conversation) {
        const auto found = conversations_.find(window.conversation->word());
        if (found != conversations_.end()) {
            const Levels& levels = found->second;
            for (auto level = levels.upper_bound(window.conversation->counter);
                 level != levels.end(); ++level) {
                search(level->second, mayGo, best);
            }
        }
    }
    return best;
}

STPMessagePtr STPHeldBack::take(Place place) {
    STPMessagePtr message = std::move(place->message);
    forget(place);
    return message;
}

void STPHeldBack::removeIf(const std::function<bool(const STPMessage&)>& unwanted) {
    for (Place place = entries_.begin(); place != entries_.end();) {
        const Place next = std::next(place);
        if (unwanted(*place->message)) forget(place);
        place = next;
    }
}

void STPHeldBack::clear() {
    entries_.clear();
    unrelated_.clear();
    unbound_.clear();
    conversations_.clear();
}

void STPHeldBack::forget(Place place) {
    if (place->kind) place->kind->erase(place->inKind);
    // The message may have been taken already.
    const auto conversation = conversations_.find(place->stamp);
    Levels& levels = conversation->second;
    const auto level = levels.find(place->level);
    level->second.erase(place->inLevel);
    if (level->second.empty()) levels.erase(level);
    if (levels.empty()) conversations_.erase(conversation);
    entries_.erase(place);
}
