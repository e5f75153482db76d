// How a connection end takes a message from its transport, and what it checks before a send.
#include "shared/stp_transport/stp_specclass.h"

#include <utility>

#include "shared/gen_exit.h"
#include "shared/genout.h"
#include "shared/qvxlog.h"
#include "shared/scoped.h"

namespace {

constexpr int32_t kFirstConversationBoundControlId = 9;
constexpr int32_t kReplyWriteAttempts = 2;

uint32_t delivery_class(STPPacketType type, int32_t id, const STPMessageEntry* entry) {
    using namespace stp_flag;
    if (type == STPPacketType::Control) {
        return id >= kFirstConversationBoundControlId ? kConversationBound : kAlwaysDeliverable;
    }
    return entry ? entry->flags & (kConversationBound | kAlwaysDeliverable) : 0;
}

}  // namespace

void STPSpecClass::note(const char* what, const STPMessage& message,
                        const STPMessageEntry* entry) const {
    QVXLog_Printf(getLogName(), "Note: %s %s (%d,%d)", what, entry ? entry->name : "N/A",
                  message.header.sequence, static_cast<int32_t>(message.header.stamp));
}

bool STPSpecClass::deliver(STPMessage& message, STPPacketType type, int32_t id) {
    const Ref keepAlive(this);
    const Ref transport = transport_;

    if (id == kNoMessageId && (type == STPPacketType::Command || type == STPPacketType::Ascii)) {
        message.header.id = id = receiveIdN(message.peekWord());
    }
    const STPMessageEntry* entry = type == STPPacketType::Control ? nullptr : receiveEntry(id);
    message.header.flags |= delivery_class(type, id, entry);

    if (!transport->canDeliver(message)) {
        note("Delaying delivery of", message, entry);
        // Waiting messages keep this end alive, with one reference between them.
        if (!std::exchange(message.delayed, true) && ++delayedCount_ == 1) ref();
        return false;
    }
    if (!receiveUp_) note("Delivering when receiving is down:", message, entry);

    STPTransport::enterMessage(message.header);
    STPMessagePtr reply;
    if (message.header.flags & stp_flag::kRequest) {
        reply = transport->createReply(localRN_, remoteRN_, message.header.sequence, 0);
    }
    if (entry && (entry->flags & stp_flag::kForeground)) bringToForeground();
    dispatch(message, reply.get(), type, id);
    if (reply && sendUp_) {
        traceTraffic(true);
        transport->sendAndFlush(*reply, kReplyWriteAttempts);
    }
    STPTransport::leaveMessage();

    if (message.delayed && delayedCount_ > 0) {
        note("Delivered delayed message", message, entry);
        finishDelayedMessage();
    }
    return true;
}

void STPSpecClass::dispatch(STPMessage& message, STPMessage* reply, STPPacketType type,
                            int32_t id) {
    const ScopedIncrement busy(busyCount_);
    switch (type) {
        case STPPacketType::Control: dispatchControl(message, reply, id); break;
        case STPPacketType::Command: {
            const auto action = static_cast<int32_t>(message.parseNamedNum("__action"));
            beforeDispatch();
            const uint8_t result = handleCommandMessage(message, reply, id, action);
            afterDispatch();
            if (reply) reply->printNamedNum("__ret", result);
            break;
        }
        case STPPacketType::Ascii:
        case STPPacketType::Binary:
            beforeDispatch();
            traceTraffic(false);
            if (type == STPPacketType::Ascii) {
                handleAsciiMessage(message, reply, id);
            } else {
                handleBinaryMessage(message, reply, id);
            }
            afterDispatch();
            break;
        default: gen_warning("Unknown STP message type received");
    }
}

void STPSpecClass::dispatchControl(STPMessage& message, STPMessage* reply, int32_t id) {
    if (id < stp_control::kNegotiate || id > stp_control::kSync) return;
    traceTraffic(false);
    switch (id) {
        case stp_control::kNegotiate: handleNegotiate(message); break;
        case stp_control::kInterface: handleInterfaceRequest(reply); break;
        default: handleSync();
    }
}

void STPSpecClass::finishDelayedMessage() {
    if (--delayedCount_ > 0) return;
    unref();
    // The one reference that is left may be that of the delivery in progress.
    QVXLog_Message(
        getLogName(),
        references() == 1
            ? "Note: Destroying STPSpecClass after delivering last delayed message on connection"
            : "Note: Finished delivering all delayed messages on connection");
}

void STPSpecClass::discardDelayedMessages() {
    if (std::exchange(delayedCount_, 0) == 0) return;
    transport_->discardDelayedMessages(remoteRN_, localRN_);
    unref();
}

STPLog* STPSpecClass::sendLogFor(const STPMessageEntry& entry) const {
    return entry.flags & stp_flag::kUnlogged ? nullptr : sendLog();
}

STPError STPSpecClass::checkSend(const STPMessageEntry& entry) const {
    if (!transport_) return {"Attempted send on NULL transport.", STPErrorCode::Usage};
    if (!negotiated_) {
        return {"Attempted send before negotiation is complete.", STPErrorCode::Usage};
    }
    if (!sendUp_ || (!receiveUp_ && (entry.flags & stp_flag::kRequest))) {
        return {"[send]: virtual connection is down", STPErrorCode::Failed};
    }
    if (transport_->isDead()) {
        return {"[send]: physical connection is down", STPErrorCode::PeerClosed};
    }
    if (entry.id == kNoMessageId && !(peerFlags_ & kAcceptsNamedMessages)) {
        return {"[send]: sending a message the other side does not support",
                STPErrorCode::Unsupported};
    }
    return {};
}

bool STPSpecClass::send(const STPMessageEntry& entry, bool blocking, RetryHandler** pRt,
                        RetryCondition* condition, STPError* error) {
    STPLog* log = sendLogFor(entry);
    const STPError refusal = checkSend(entry);
    report_to(error, refusal);
    if (refusal.failed()) {
        logLine(log, "SEND FAILED: %s (%s)\n", entry.name, refusal.text);
        return false;
    }
    if (log) {
        log->logStart(this);
        log->appendf("SEND: %s: ", entry.name);
    }
    traceTraffic(true);

    if (pRt && !*pRt) {
        *pRt = getRetryHandler();
        GEN_ASSERT(*pRt != NULL);
    }
    if (!blocking) return true;
    if (condition) {
        GEN_ASSERT((pRt != NULL) && (*pRt != NULL));
        (*pRt)->installCondition(condition);
    }
    ++busyCount_;
    return true;
}

bool STPSpecClass::sendDone(const STPMessageEntry& entry, bool blocking, RetryHandler* retry,
                            RetryCondition* condition, int32_t sequence) {
    if (sequence == 0) {
        logLine(sendLogFor(entry), "\tFAILED TO SEND: %s, transport indicates error", entry.name);
    }
    if (blocking) {
        --busyCount_;
        if (condition) retry->uninstallCondition(condition);
    }
    return sequence != 0;
}
