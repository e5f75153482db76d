// One end of a virtual connection over a transport, and the base of every interface binding.
//
// A binding describes itself with an STPInterface, overrides the handler for its packet type,
// and sends and dispatches through STPCall and STPDispatch (stp_binding.h).
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shared/libcxxutil/ut_ref.h"
#include "shared/libcxxutil/ut_retryhandler.h"
#include "shared/stp_transport/stp_error.h"
#include "shared/stp_transport/stp_log.h"
#include "shared/stp_transport/stp_message.h"
#include "shared/stp_transport/stp_transport.h"

struct STPMessageEntry {
    const char* name = nullptr;
    const char* format = nullptr;  // passed on to a peer that asks; never interpreted
    int32_t id = kNoMessageId;
    uint32_t flags = 0;
};

// Constants that outlive every connection. Tags and tables are in strcmp order of their names, and
// a row of the receive table has its index as its id.
struct STPInterface {
    const char* groupName = nullptr;
    const char* role = "";
    const char* versionStamp = "";
    uint32_t flags = 0;
    std::span<const char* const> tags = {};
    std::span<const STPMessageEntry> receiveTable = {};
    std::span<const STPMessageEntry> sendTable = {};
};

// The ids of the control messages.
namespace stp_control {
inline constexpr int32_t kNegotiate = 1;
inline constexpr int32_t kInterface = 2;
inline constexpr int32_t kSync = 3;
}  // namespace stp_control

// A field of the own tags that the peer does not know.
inline constexpr int32_t kNoPeerTag = -1;

class STPSpecClass_HandleMessages;

class STPSpecClass : public RefCounted {
public:
    // A bit of the interface flags: this end accepts messages that are identified by name alone.
    static constexpr uint32_t kAcceptsNamedMessages = 0x1;
    // How long a loopback peer may stay silent before a negotiation without retry handler fails.
    static constexpr uint32_t kNegotiationSilenceMs = 10000;

    // Replaces the default handler for good.
    virtual void setRetryHandler(std::unique_ptr<RetryHandler> rt);
    virtual RetryHandler* getRetryHandler() { return retryHandler_.get(); }
    virtual void onConnectionDown() {}
    virtual RN getDefaultLocalRN() = 0;
    virtual RN getDefaultRemoteRN() = 0;
    virtual void beforeDispatch() {}
    virtual void afterDispatch() {}
    // `reply` is null unless the peer asked for one. `index` is the peer's word for the row of
    // the receive table, and may be out of range.
    virtual void handleAsciiMessage(STPMessage& message, STPMessage* reply, int32_t index);
    virtual void handleBinaryMessage(STPMessage& message, STPMessage* reply, int32_t index);
    virtual uint8_t handleCommandMessage(STPMessage& message, STPMessage* reply, int32_t index,
                                         int32_t action);

    // Takes a reference on the transport, which may be null. An RN of 0 means the default.
    void setTransport(STPTransport* transport, RN local, RN remote, uint32_t traceId);
    void setTraceId(uint32_t traceId) { traceId_ = traceId; }
    // No effect once setRetryHandler has been called.
    void setDefaultRetryHandler(std::unique_ptr<RetryHandler> rt);

    STPTransport* getTransport() const { return transport_.get(); }
    RN getLocalRN() const { return localRN_; }
    RN getRemoteRN() const { return remoteRN_; }
    // Above 0 while a send, a wait or a delivery is on the stack.
    int32_t getBusyCount() const { return busyCount_; }
    int32_t getNumRefs() const { return references(); }
    const char* getGroupName() const { return interface_.groupName; }
    const char* getLogName() const { return logName_.c_str(); }

    // The token is dropped when this end is destroyed, which lets its creator count the living.
    void keepToken(std::shared_ptr<const void> token) { token_ = std::move(token); }

    void markDown();
    void markSendDown() { sendUp_ = false; }
    void markReceiveDown() { receiveUp_ = false; }
    bool isDown() const { return !sendUp_ && !receiveUp_; }
    bool isSendDown() const { return !sendUp_; }
    bool isReceiveDown() const { return !receiveUp_; }

    // Tables.

    int32_t getReceiveCount() const { return static_cast<int32_t>(interface_.receiveTable.size()); }
    // Empty for an index that is out of range.
    const char* receiveName(int32_t index) const;
    // kNoMessageId for a name that no row has.
    int32_t receiveId(const char* name) const;
    int32_t receiveIdN(std::string_view name) const;
    // Also finds messages that the peer receives and the own send table lacks.
    const STPMessageEntry* findSendEntry(const char* name) const;
    const STPMessageEntry* findSendEntryN(std::string_view name) const;
    // The id under which the peer sends the field with this index in the own tags, or kNoPeerTag.
    int32_t peerTag(size_t ownTag) const { return tagMap_[ownTag]; }

    // Logs. They are not owned; null brings back the connection's own, which feeds the host log.

    void setLog(STPLog* log);
    void setSendLog(STPLog* log) { sendLog_ = log ? log : ownLog_.get(); }
    void setReceiveLog(STPLog* log) { receiveLog_ = log ? log : ownLog_.get(); }
    void setLogGrowable(bool growable);
    // Null while nothing would receive a line.
    STPLog* sendLog() const { return sendLog_->isReceived() ? sendLog_ : nullptr; }
    STPLog* receiveLog() const { return receiveLog_->isReceived() ? receiveLog_ : nullptr; }
    // One whole line; nothing when `log` is null.
    void logLine(STPLog* log, const char* format, ...) const;
    void traceTraffic(bool sent) const;

    static void allowSetForegroundWindow();
    static void bringToForeground();

    // Negotiation: the two ends exchange their receive tables, and so learn the ids to send.

    void negotiate(RetryHandler* retry, STPError* error);
    // For two ends that share their tables.
    void negotiateLocal(RetryHandler* retry, STPError* error);
    void useOwnTables();
    void sendNegotiate(bool blocking, RetryHandler* retry, STPError* error);
    void awaitTags(RetryHandler* retry, STPError* error);
    bool isNegotiated() const { return negotiated_; }
    const std::string& getPeerName() const { return peerName_; }
    const std::string& getPeerVersionStamp() const { return peerVersionStamp_; }
    // Replaces the formats of the send entries with the peer's.
    void requestInterface(RetryHandler* retry, STPError* error);
    bool isInterfaceKnown() const { return interfaceKnown_; }
    // A barrier: returns once the peer has reached its own call.
    void synchronize(RetryHandler* retry, STPError* error);

    // Delivery and sending.

    // False when the message has to wait; the transport then keeps it and offers it again.
    bool deliver(STPMessage& message, STPPacketType type, int32_t id);
    // Gives up the waiting messages, and with them the reference that they hold on this end.
    void discardDelayedMessages();
    // The checks before a message is built. On success the "SEND:" line is left open, and an
    // empty `*pRt` holds the connection's handler. sendDone must follow.
    bool send(const STPMessageEntry& entry, bool blocking, RetryHandler** pRt,
              RetryCondition* condition, STPError* error);
    bool sendDone(const STPMessageEntry& entry, bool blocking, RetryHandler* retry,
                  RetryCondition* condition, int32_t sequence);

protected:
    explicit STPSpecClass(const STPInterface& description);
    ~STPSpecClass() override;

private:
    friend class STPCall;
    friend class STPDispatch;

    void buildTraceNames(const std::string& routing);
    const STPMessageEntry* receiveEntry(int32_t index) const;
    STPLog* sendLogFor(const STPMessageEntry& entry) const;
    STPError checkSend(const STPMessageEntry& entry) const;

    void note(const char* what, const STPMessage& message, const STPMessageEntry* entry) const;
    void dispatch(STPMessage& message, STPMessage* reply, STPPacketType type, int32_t id);
    void dispatchControl(STPMessage& message, STPMessage* reply, int32_t id);
    void finishDelayedMessage();

    const char* groupNameForLog() const;
    STPMessagePtr createControlMessage(int32_t id, uint32_t flags);
    STPError awaitFlag(const bool& flag, RetryHandler* retry, bool limitSilence);
    void handleNegotiate(STPMessage& message);
    void adoptPeerTags(STPMessage& message);
    void adoptPeerMessages(STPMessage& message);
    void handleInterfaceRequest(STPMessage* reply);
    void adoptPeerFormats(STPMessage& reply);
    void handleSync();

    STPInterface interface_;
    Ref<STPTransport> transport_;
    std::unique_ptr<STPSpecClass_HandleMessages> listener_;
    RN localRN_ = 0;
    RN remoteRN_ = 0;
    bool sendUp_ = true;
    bool receiveUp_ = true;
    int32_t busyCount_ = 0;
    int32_t delayedCount_ = 0;
    std::shared_ptr<const void> token_;

    // Shared with the calls that wait under it, since a nested handler may replace it.
    std::shared_ptr<RetryHandler> retryHandler_;
    bool retryHandlerFromOutside_ = false;

    bool negotiated_ = false;
    bool interfaceKnown_ = false;
    bool synchronizePending_ = false;
    std::string peerName_;
    std::string peerVersionStamp_;
    uint32_t peerFlags_ = 0;
    std::vector<int32_t> tagMap_;
    // The interface's send table, with the peer's ids and flags once negotiated.
    std::vector<STPMessageEntry> sendTable_;
    // Messages that the peer receives and this end has no row for.
    std::deque<STPMessageEntry> extraTable_;
    // The names and formats from the peer to which those two tables point.
    std::deque<std::string> peerTexts_;

    std::unique_ptr<STPLog> ownLog_;
    STPLog* sendLog_ = nullptr;
    STPLog* receiveLog_ = nullptr;
    uint32_t traceId_ = 0;
    std::string logName_;
    std::vector<std::string> receiveTraceNames_;
    std::vector<std::string> sendTraceNames_;
};
