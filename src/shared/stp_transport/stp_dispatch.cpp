// Traffic control: where a received packet goes, when it may be handled, and how a sender waits.
#include "shared/stp_transport/stp_transport.h"

#include <algorithm>
#include <optional>

#include "shared/genout.h"
#include "shared/scoped.h"

namespace {

ListenerKey key_of(const STPMessage& message) {
    return {message.header.source, message.header.destination, message.header.type};
}

}  // namespace

void STPTransport::addListener(RN source, RN destination, ResponseListener* listener,
                               STPPacketType type) {
    if (listener) listeners_.emplace(ListenerKey{source, destination, type}, listener);
}

void STPTransport::removeListener(ResponseListener* listener) {
    std::erase_if(listeners_, [&](const auto& entry) { return entry.second == listener; });
}

void STPTransport::dispatchMessage(STPMessagePtr message) {
    const Ref keepAlive(this);
    route(std::move(message));
}

// True when a listener has handled the message.
bool STPTransport::route(STPMessagePtr message) {
    switch (message->header.type) {
        case STPPacketType::Ignored: return false;
        case STPPacketType::Sync: recordSync(*message); return false;
        case STPPacketType::Channel: gen_warning("Channels are not supported."); return false;
        default: break;
    }

    const int32_t replyTo = message->header.replyTo;
    const bool awaited = std::find(awaited_.begin(), awaited_.end(), replyTo) != awaited_.end();
    const ListenerKey key = key_of(*message);
    const auto [first, last] = listeners_.equal_range(key);
    const auto listenerCount = std::distance(first, last);
    if (listenerCount > 1) {
        dispatchToAll(key, *message);
    } else if (listenerCount == 1 && !first->second->handleMessage(*message, !awaited)) {
        delayed_.add(std::move(message));
        return false;
    }

    if (listenerCount == 0 || awaited) {
        if (replyTo != 0) {
            responses_.push_back(std::move(message));
        } else {
            unclaimed_.push_back(std::move(message));
        }
    }
    return listenerCount > 0;
}

void STPTransport::dispatchToAll(const ListenerKey& key, STPMessage& message) {
    const auto registered = [&] {
        std::vector<ResponseListener*> listeners;
        for (auto [entry, end] = listeners_.equal_range(key); entry != end; ++entry) {
            listeners.push_back(entry->second);
        }
        return listeners;
    };
    // A listener may remove, and delete, one whose turn has not come yet.
    for (ResponseListener* listener : registered()) {
        if (std::ranges::count(registered(), listener) > 0) listener->handleMessage(message, false);
    }
}

bool STPTransport::redispatchUnclaimed(RN source, RN destination, STPPacketType type) {
    const auto found = std::ranges::find(unclaimed_, ListenerKey{source, destination, type},
                                         [](const auto& message) { return key_of(*message); });
    if (found == unclaimed_.end()) return false;
    STPMessagePtr message = std::move(*found);
    unclaimed_.erase(found);
    dispatchMessage(std::move(message));
    return true;
}

bool STPTransport::canDeliver(const STPMessage& message) const {
    const STPPacketHeader& header = message.header;
    if (blockingSendDepth_ > 0) return false;
    if (!inMessage()) return true;
    const bool nested = continuesConversation(header);
    if (getMessageDepth() >= (nested ? kMaxMessageDepth : kMaxUnrelatedDepth)) return false;
    if (header.replyTo != 0) return true;

    // The peer sent this after a reply that its sender here has yet to see.
    const bool followsQueuedReply = std::ranges::any_of(responses_, [&](const auto& reply) {
        return reply->header.source == header.source &&
               static_cast<uint16_t>(reply->header.counter - header.counter) == 0;
    });
    if (followsQueuedReply) return false;

    if (header.flags & stp_flag::kAlwaysDeliverable) return true;
    if (!(header.flags & stp_flag::kConversationBound) && strictAwaits_ == 0) return true;
    return nested;
}

// Which held-back messages canDeliver could let through, by the same rules.
STPHeldBack::Window STPTransport::deliveryWindow() const {
    if (blockingSendDepth_ > 0) return {};
    if (!inMessage()) return {.all = true};
    const bool unrelated = getMessageDepth() < kMaxUnrelatedDepth;
    STPHeldBack::Window window{.unrelated = unrelated, .unbound = unrelated && strictAwaits_ == 0};
    if (getMessageDepth() < kMaxMessageDepth) window.conversation = innermostStamp();
    return window;
}

std::optional<STPHeldBack::Place> STPTransport::firstDeliverable() {
    return delayed_.first(deliveryWindow(),
                          [this](const STPMessage& message) { return canDeliver(message); });
}

// A handler may change what is held back, so each search starts afresh. They come out in the
// order in which they came, each as soon as it may.
void STPTransport::deliverDelayed() {
    // Bounds the offers to a listener that refuses for reasons of its own.
    for (size_t refusalsLeft = delayed_.size(); refusalsLeft > 0;) {
        const std::optional<STPHeldBack::Place> due = firstDeliverable();
        if (!due) return;
        refusalsLeft = route(delayed_.take(*due)) ? delayed_.size() : refusalsLeft - 1;
    }
}

// Nesting is process-wide, so a handler on one link holds requests back on the others too, and
// nothing serves a loopback link until its peer writes again.
void STPTransport::deliverDelayedOnAllLinks() {
    for (int32_t id = 0; const Ref transport{firstAfter(id)};) {
        const size_t waiting = transport->loopback_ ? transport->delayed_.size() : 0;
        if (waiting > 0) transport->deliverDelayed();
        id = transport->delayed_.size() < waiting ? 0 : transport->id_;
    }
}

void STPTransport::discardDelayedMessages(RN source, RN destination) {
    delayed_.removeIf([&](const STPMessage& message) {
        return message.header.source == source && message.header.destination == destination;
    });
}

void STPTransport::discardAllDelayedMessages() {
    const Ref keepAlive(this);
    // A listener may delete itself, and others.
    for (const auto& [key, listener] : std::vector(listeners_.begin(), listeners_.end())) {
        for (auto [entry, end] = listeners_.equal_range(key); entry != end; ++entry) {
            if (entry->second != listener) continue;
            listener->giveUpDelayedMessages();
            break;
        }
    }
    delayed_.clear();
}

STPMessagePtr STPTransport::createMessage(RN source, RN destination, STPPacketType type, int32_t id,
                                          uint32_t flags) {
    const STPStamp stamp = newStamp();
    return std::make_unique<STPMessage>(source, destination, type, id, 0, flags, stamp.word(),
                                        stamp.counter + 1);
}

STPMessagePtr STPTransport::createReply(RN source, RN destination, int32_t replyTo,
                                        uint32_t flags) {
    const STPStamp stamp = currentStamp();
    return std::make_unique<STPMessage>(source, destination, STPPacketType::Reply, kNoMessageId,
                                        replyTo, flags, stamp.word(), stamp.counter);
}

void STPTransport::waitOnce(RetryHandler* retry) {
    if (retry) {
        retry->waitOnce();
    } else {
        serviceOnce(kServicePassMs);
    }
}

int32_t STPTransport::sendMessage(STPMessage& message, RetryHandler* retry, STPError* error) {
    const Ref keepAlive(this);
    if (connected_) error_ = {};
    int32_t sequence = enqueueMessage(message);
    if (sequence != 0) {
        const uint32_t flags = message.header.flags;
        enterMessage(message.header);
        if (hasPeerCallback()) {
            // The peer can make this side read from inside its callback, which is therefore
            // already part of the wait for the reply.
            std::optional<ScopedIncrement<int32_t>> strict;
            if (flags & stp_flag::kStrictNesting) strict.emplace(strictAwaits_);
            peerCallback_(peerId_);
        } else if (!flushBlocking(retry)) {
            sequence = 0;
        }
        if (sequence == 0 || (flags & stp_flag::kOneWay)) leaveMessage();
    }
    report_to(error, error_);
    return sequence;
}

bool STPTransport::flushBlocking(RetryHandler* retry) {
    const ScopedIncrement blocking(blockingSendDepth_);
    handleWrite();
    if (!error_.failed() && hasPendingOutput()) {
        const RetryLoop loop(retry);
        do {
            waitOnce(retry);
        } while (!error_.failed() && hasPendingOutput() && loop.mayGoOn());
    }
    if (error_.failed()) return false;
    if (!connected_) {
        error_ = {"[sendMessage]: connection closed while waiting to send message",
                  STPErrorCode::PeerClosed};
    } else if (hasPendingOutput()) {
        error_ = {"[sendMessage]: reached timeout while waiting to send message",
                  STPErrorCode::Timeout};
    }
    return !error_.failed();
}

STPMessagePtr STPTransport::awaitResponse(int32_t sequence, RetryHandler* retry,
                                          RetryCondition* condition, STPError* error) {
    const Ref keepAlive(this);
    // If the connection was lost during the send, its reason stands.
    if (connected_) error_ = {};
    STPMessagePtr reply = takeResponse(sequence);
    if (!reply && !isDead()) reply = waitForResponse(sequence, retry, condition);

    if (!reply && !error_.failed()) {
        error_ =
            isDead()
                ? STPError{"[awaitResponse]: connection closed while waiting to receive response",
                           STPErrorCode::PeerClosed}
                : STPError{"[awaitResponse]: reached timeout while waiting to receive response",
                           STPErrorCode::Timeout};
    }
    leaveMessage();
    report_to(error, error_);
    return reply;
}

STPMessagePtr STPTransport::waitForResponse(int32_t sequence, RetryHandler* retry,
                                            RetryCondition* condition) {
    std::optional<ScopedIncrement<int32_t>> strict;
    if (currentStamp().flags & stp_flag::kStrictNesting) strict.emplace(strictAwaits_);
    awaited_.push_back(sequence);
    const ScopeExit forget([&] { std::erase(awaited_, sequence); });

    const RetryLoop loop(retry, condition);
    do {
        waitOnce(retry);
        if (error_.failed()) break;
        if (STPMessagePtr reply = takeResponse(sequence)) return reply;
    } while (!isDead() && loop.mayGoOn());
    return nullptr;
}

STPMessagePtr STPTransport::takeResponse(int32_t sequence) {
    const auto found = std::ranges::find(responses_, sequence,
                                         [](const auto& reply) { return reply->header.replyTo; });
    if (found == responses_.end()) return nullptr;
    STPMessagePtr reply = std::move(*found);
    responses_.erase(found);
    return reply;
}

void STPTransport::clearResponses() {
    responses_.clear();
    awaited_.clear();
}

void STPTransport::sendSyncPacket(RN source, RN destination) {
    enqueueMessage(*createMessage(source, destination, STPPacketType::Sync, 0, 0));
}

void STPTransport::awaitSync(RN source, RN destination, RetryHandler* retry, STPError* error) {
    const Ref keepAlive(this);
    error_ = {};
    sendSyncPacket(source, destination);

    const RetryLoop loop(retry);
    for (bool arrived = false; !error_.failed() && (!arrived || hasPendingOutput());) {
        if (!loop.mayGoOn()) {
            error_ = {"[awaitSync]: reached timeout while waiting to receive sync packet",
                      STPErrorCode::Timeout};
            break;
        }
        waitOnce(retry);
        arrived = arrived || takeSyncRecord(destination, source);
    }
    report_to(error, error_);
}

void STPTransport::recordSync(const STPMessage& message) {
    syncRecords_.emplace_back(message.header.source, message.header.destination);
}

bool STPTransport::takeSyncRecord(RN source, RN destination) {
    const auto found = std::ranges::find(syncRecords_, std::pair(source, destination));
    if (found == syncRecords_.end()) return false;
    syncRecords_.erase(found);
    return true;
}
