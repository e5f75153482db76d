// The control messages of a connection end: NEGOTIATE, INTERFACE and SYNC.
#include "shared/stp_transport/stp_specclass.h"

#include <algorithm>

#include "shared/gen_clock.h"
#include "shared/genout.h"
#include "shared/scoped.h"

namespace {

// Gives send() and sendDone() an entry to work with in synchronize(), since a SYNC has no row in
// the send table.
constexpr STPMessageEntry kSynchronizeEntry{"__synchronize", "", stp_control::kSync,
                                            stp_flag::kOneWay | stp_flag::kUnlogged};

// The row with this name in a table that is sorted by name, or null.
STPMessageEntry* find_row(std::span<STPMessageEntry> table, std::string_view name) {
    // A binary search, so a table out of name order would make it miss rows that are there.
    const auto row = std::ranges::lower_bound(
        table, name, {}, [](const auto& entry) { return std::string_view(entry.name); });
    // lower_bound gives the first row not below the name, which need not be a match: with rows "a"
    // and "c", a search for "b" lands on "c" and has to yield null.
    return row != table.end() && row->name == name ? &*row : nullptr;
}

// Runs `read` inside each structure of the message's "msgs" array.
template <class Read>
void for_each_peer_message(STPMessage& message, Read read) {
    STPAsciiScope outer = 0;
    STPAsciiScope array = 0;
    // The count is the peer's claim. A structure that does not open ends the loop early, whatever
    // the count says.
    const int32_t count = message.parseNamedArrayStart(outer, "msgs");
    for (int32_t i = 0; i < count && message.parseStructStart(array); ++i) {
        // A return inside `read` leaves only the current structure. parseStructEnd still runs, and
        // the next one is read.
        read();
        message.parseStructEnd(array);
    }
    message.parseArrayEnd(outer);
}

// Measures how long a transport has gone without receiving a byte.
class SilenceWatch {
public:
    explicit SilenceWatch(const STPTransport& transport) : transport_(transport) {}

    uint32_t silentMs() {
        const auto now = static_cast<uint32_t>(ut_tick_count());
        if (transport_.getBytesReceived() != received_) {
            received_ = transport_.getBytesReceived();
            since_ = now;
        }
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 it
        // gives 0x20, which is 32 ms. Silence is counted from the call that noticed new bytes, not
        // from their arrival.
        return now - since_;
    }

private:
    const STPTransport& transport_;
    // Initialized through transport_, which therefore has to stay declared before it.
    uint64_t received_ = transport_.getBytesReceived();
    uint32_t since_ = static_cast<uint32_t>(ut_tick_count());
};

}  // namespace

// The result goes to %s in the log formats, which must not be given a null pointer.
const char* STPSpecClass::groupNameForLog() const {
    return getGroupName() ? getGroupName() : "NULL groupName";
}

// Dereferences transport_, so a transport must be set before any control message is made.
STPMessagePtr STPSpecClass::createControlMessage(int32_t id, uint32_t flags) {
    return transport_->createMessage(localRN_, remoteRN_, STPPacketType::Control, id, flags);
}

void STPSpecClass::negotiate(RetryHandler* retry, STPError* error) {
    // Handlers that run during the send or the wait may drop the last outside reference. This one
    // keeps the object alive until the result is reported.
    const Ref keepAlive(this);
    STPError result;
    sendNegotiate(true, retry, &result);
    // A wait after a failed send would be for an answer that nothing has prompted, and its error
    // would hide the first one.
    if (!result.failed()) awaitTags(retry, &result);
    report_to(error, result);
}

void STPSpecClass::negotiateLocal(RetryHandler* /*retry*/, STPError* /*error*/) {
    useOwnTables();
}

// Maps everything to its own position, so three tags become 0, 1, 2, and no message is exchanged.
// This fits only a peer with the same tables in the same order. As negotiated_ is set, a later
// awaitTags() finds its flag already up.
void STPSpecClass::useOwnTables() {
    for (int32_t index = 0; int32_t & tag : tagMap_) tag = index++;
    for (int32_t index = 0; STPMessageEntry & entry : sendTable_) entry.id = index++;
    negotiated_ = true;
}

void STPSpecClass::sendNegotiate(bool blocking, RetryHandler* /*retry*/, STPError* error) {
    if (!transport_) {
        report_to(error, {"[sendNegotiate]: cannot send with NULL transport", STPErrorCode::Usage});
        return;
    }
    if (!sendUp_) {
        report_to(error, {"[sendNegotiate]: virtual connection is down", STPErrorCode::Failed});
        return;
    }

    const STPMessagePtr message = createControlMessage(stp_control::kNegotiate, stp_flag::kOneWay);
    message->printNamedWord("name", interface_.role);
    message->printNamedString("vstamp", interface_.versionStamp);
    message->printNamedNum("flags", interface_.flags);
    // Tags travel without numbers. The receiver takes the position in this array as the tag's
    // index, so the order has to be that of interface_.tags.
    message->printNamedArrayStart("tags", static_cast<int32_t>(interface_.tags.size()));
    for (const char* tag : interface_.tags) message->printWord(tag);
    message->printArrayEnd();
    // The receive table is what goes out, because the peer copies these ids into its send table
    // and addresses its messages with them.
    message->printNamedArrayStart("msgs", getReceiveCount());
    for (const STPMessageEntry& entry : interface_.receiveTable) {
        message->printStructStart();
        message->printNamedNum("id", static_cast<uint32_t>(entry.id));
        message->printNamedWord("name", entry.name);
        message->printNamedNum("flags", entry.flags);
        message->printStructEnd();
    }
    message->printArrayEnd();

    if (blocking) {
        // A blocking send can run handlers, so the object is held and marked busy until it
        // returns. The other branch only queues the message.
        const Ref keepAlive(this);
        const ScopedIncrement busy(busyCount_);
        transport_->sendAndFlush(*message, 1, error);
    } else if (transport_->enqueueMessage(*message) == 0) {
        // A sequence of zero means that nothing was queued. The reason is then in the transport's
        // own error.
        report_to(error, transport_->getError());
    }
}

void STPSpecClass::awaitTags(RetryHandler* retry, STPError* error) {
    if (!transport_) {
        report_to(error,
                  {"[awaitTags]: cannot receive tags on NULL transport", STPErrorCode::Usage});
        return;
    }
    if (!receiveUp_) {
        report_to(error, {"[awaitTags]: virtual connection is down", STPErrorCode::Failed});
        return;
    }
    const Ref keepAlive(this);
    // The peer's tables may have arrived before this end was listening.
    transport_->redispatchUnclaimed(remoteRN_, localRN_, STPPacketType::Control);
    // The silence limit applies only to a loopback wait without a retry handler. If the caller
    // gives a handler, that decides how long to wait.
    report_to(error, awaitFlag(negotiated_, retry, !retry && transport_->isLoopback()));
}

// The flag is a reference to a member that handlers set while waitOnce() runs, so the caller must
// keep the object that owns it alive. The transport is held separately, in case a handler changes
// transport_.
STPError STPSpecClass::awaitFlag(const bool& flag, RetryHandler* retry, bool limitSilence) {
    const Ref transport = transport_;
    const ScopedIncrement busy(busyCount_);
    const RetryLoop loop(retry);
    SilenceWatch watch(*transport);
    while (!flag) {
        if (!loop.mayGoOn() || (limitSilence && watch.silentMs() >= kNegotiationSilenceMs)) {
            // A transport error says more than a timeout, so it is preferred when both apply.
            if (transport->getError().failed()) return transport->getError();
            return {"awaitNegotiate: timed out waiting for reply.", STPErrorCode::Timeout};
        }
        transport->waitOnce(retry);
        // The flag is looked at first: if the awaited message and a transport failure come in the
        // same pass, the wait still succeeds.
        if (!flag && transport->getError().failed()) return transport->getError();
    }
    return {};
}

void STPSpecClass::handleNegotiate(STPMessage& message) {
    peerName_ = message.parseNamedWord("name");
    const HookText versionStamp = message.parseNamedString("vstamp");
    // A null stamp becomes an empty string, since a std::string cannot be assigned from a null
    // pointer.
    peerVersionStamp_ = versionStamp ? versionStamp.get() : "";
    peerFlags_ = message.parseNamedNum("flags");
    logLine(receiveLog(),
            "RECV: CTL_MID_NEGOTIATE from service %s. localRN: 0x%x, remoteRN: 0x%x: "
            "name: \"%s\", vstamp: \"%s\", flags: %d\n",
            groupNameForLog(), localRN_, remoteRN_, peerName_.c_str(), peerVersionStamp_.c_str(),
            peerFlags_);

    adoptPeerTags(message);
    adoptPeerMessages(message);
    // Set last, so that a wait on this flag ends only when both tables are filled.
    negotiated_ = true;
}

void STPSpecClass::adoptPeerTags(STPMessage& message) {
    const std::span<const char* const> tags = interface_.tags;
    // Tags that the peer does not list keep this mark.
    std::ranges::fill(tagMap_, kNoPeerTag);

    STPAsciiScope outer = 0;
    const int32_t count = message.parseNamedArrayStart(outer, "tags");
    for (int32_t peerIndex = 0; peerIndex < count; ++peerIndex) {
        const std::string_view name = message.parseWord();
        // An empty word ends the list, even if the announced count is higher.
        if (name.empty()) break;
        const auto own = std::lower_bound(tags.begin(), tags.end(), name);
        // The map is indexed by own position and holds the peer's. With own tags "a", "c" and peer
        // tags "c", "b", slot 1 becomes 0, "b" is passed over, and slot 0 stays kNoPeerTag. The
        // search needs interface_.tags sorted.
        if (own != tags.end() && *own == name) tagMap_[own - tags.begin()] = peerIndex;
    }
    message.parseArrayEnd(outer);
}

void STPSpecClass::adoptPeerMessages(STPMessage& message) {
    // Ids from an earlier exchange must not survive: a row that the peer leaves out has to read as
    // not received by it.
    for (STPMessageEntry& entry : sendTable_) entry.id = kNoMessageId;

    for_each_peer_message(message, [&] {
        const auto id = static_cast<int32_t>(message.parseNamedNum("id"));
        const std::string_view name = message.parseNamedWord("name");
        const uint32_t flags = message.parseNamedNum("flags");
        if (name.empty()) return;

        STPMessageEntry* entry = find_row(sendTable_, name);
        // A name that the own table lacks, or one whose row has already been given an id, gets an
        // entry of its own in extraTable_ instead of overwriting the row.
        if (!entry || entry->id != kNoMessageId) {
            entry = &extraTable_.emplace_back();
            // The entry stores a bare pointer, so peerTexts_ owns the copy and must keep its
            // strings in place as it grows.
            entry->name = peerTexts_.emplace_back(name).c_str();
        }
        entry->id = id;
        entry->flags = flags;
    });
}

void STPSpecClass::requestInterface(RetryHandler* retry, STPError* error) {
    if (!transport_) {
        report_to(error, {"Attempted send on NULL transport.", STPErrorCode::Usage});
        return;
    }
    const Ref keepAlive(this);
    // Held locally because the wait for the reply runs handlers, which may change transport_.
    const Ref transport = transport_;
    const ScopedIncrement busy(busyCount_);
    const int32_t sequence = transport->sendMessage(
        *createControlMessage(stp_control::kInterface, stp_flag::kRequest), retry, error);
    // Zero means that the request was not sent, so there is no reply to wait for.
    if (sequence == 0) return;
    if (const STPMessagePtr reply = transport->awaitResponse(sequence, retry, nullptr, error)) {
        adoptPeerFormats(*reply);
        interfaceKnown_ = true;
    }
}

void STPSpecClass::adoptPeerFormats(STPMessage& reply) {
    // Both lists are sorted by name, so the search among the extra entries only moves forward.
    auto extra = extraTable_.begin();
    for_each_peer_message(reply, [&] {
        const std::string_view name = reply.parseNamedWord("name");
        const std::string_view format = reply.parseNamedRawString("fmt");

        STPMessageEntry* entry = find_row(sendTable_, name);
        if (!entry) {
            while (extra != extraTable_.end() && extra->name < name) ++extra;
            // With extra entries "b" and "d", the name "c" stops the cursor at "d" and is ignored.
            // The cursor stays there, so a following "d" is still found.
            if (extra == extraTable_.end() || extra->name != name) return;
            entry = &*extra;
        }
        entry->format = peerTexts_.emplace_back(format).c_str();
    });
}

void STPSpecClass::handleInterfaceRequest(STPMessage* reply) {
    logLine(receiveLog(), "RECV: %s: localRN: 0x%x, remoteRN: 0x%x. Got CTL_MID_INTERFACE\n",
            groupNameForLog(), localRN_, remoteRN_);
    if (!reply) return;

    // Only fills the reply, and leaves sending it to the caller. The field names and their order
    // are those that adoptPeerFormats() reads.
    reply->printNamedArrayStart("msgs", getReceiveCount());
    for (const STPMessageEntry& entry : interface_.receiveTable) {
        reply->printStructStart();
        reply->printNamedWord("name", entry.name);
        reply->printNamedRawString("fmt", entry.format);
        reply->printStructEnd();
    }
    reply->printArrayEnd();

    if (STPLog* log = sendLog()) {
        log->logStart(this);
        log->appendf("SEND: msgs:(%d)[", getReceiveCount());
        for (const STPMessageEntry& entry : interface_.receiveTable) {
            log->appendf("{ name:%s fmt:\"%s\"  } ", entry.name, entry.format);
        }
        log->append(" ] ");
        log->logEnd(this);
    }
}

void STPSpecClass::synchronize(RetryHandler* retry, STPError* error) {
    const Ref keepAlive(this);
    // The entry has to pass send() before anything is queued. The sendDone() below completes that
    // step and is given the sequence even if it is zero.
    if (!send(kSynchronizeEntry, false, nullptr, nullptr, error)) return;
    logLine(sendLog(), "SEND: %s localRN: 0x%x, remoteRN: 0x%x. Sending CTL_MID_SYNC\n",
            groupNameForLog(), localRN_, remoteRN_);
    const int32_t sequence =
        transport_->enqueueMessage(*createControlMessage(stp_control::kSync, stp_flag::kOneWay));
    sendDone(kSynchronizeEntry, false, retry, nullptr, sequence);

    // The flag is raised by the peer's SYNC. If that came before this call, the wait ends at once.
    // It is cleared only on success, so each successful call uses up one SYNC.
    const STPError result = awaitFlag(synchronizePending_, retry, false);
    if (!result.failed()) synchronizePending_ = false;
    report_to(error, result);
}

void STPSpecClass::handleSync() {
    logLine(receiveLog(), "RECV: %s: localRN 0x%x, remoteRN: 0x%x. Got CTL_MID_SYNC\n",
            groupNameForLog(), localRN_, remoteRN_);
    // The flag cannot count: two SYNCs that arrive before a synchronize() satisfy only one call,
    // hence the warning.
    if (synchronizePending_) {
        constexpr const char* kText =
            "Received synchronize when we already have a pending unhandled synchronize.\n";
        gen_warning("%s", kText);
        logLine(receiveLog(), "WARNING: %s", kText);
    }
    synchronizePending_ = true;
}
