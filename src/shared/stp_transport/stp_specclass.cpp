// The connection end itself: its transport, state, tables and logs.
#include "shared/stp_transport/stp_specclass.h"

#include <algorithm>

#include "platform/foreground.h"
#include "shared/gen_exit.h"
#include "shared/gen_format.h"
#include "shared/genout.h"
#include "shared/qvxlog.h"
#include "shared/stp_transport/stp_retryhandler.h"

// Hands a connection end its packets for as long as it is attached to the transport.
class STPSpecClass_HandleMessages final : public ResponseListener {
public:
    explicit STPSpecClass_HandleMessages(STPSpecClass& connection)
        : connection_(connection), transport_(*connection.getTransport()) {
        for (const STPPacketType type : {STPPacketType::Control, STPPacketType::Command,
                                         STPPacketType::Ascii, STPPacketType::Binary}) {
            transport_.addListener(connection.getRemoteRN(), connection.getLocalRN(), this, type);
        }
    }
    STPSpecClass_HandleMessages(const STPSpecClass_HandleMessages&) = delete;
    STPSpecClass_HandleMessages& operator=(const STPSpecClass_HandleMessages&) = delete;
    ~STPSpecClass_HandleMessages() { transport_.removeListener(this); }

    bool handleMessage(STPMessage& message, bool /*soleConsumer*/) override {
        return connection_.deliver(message, message.header.type, message.header.id);
    }
    const char* getName() override { return connection_.getGroupName(); }
    const char* getMessageName(const STPMessage& message) override {
        const STPPacketType type = message.header.type;
        const bool named = type == STPPacketType::Ascii || type == STPPacketType::Binary;
        return named ? connection_.receiveName(message.header.id) : nullptr;
    }
    void giveUpDelayedMessages() override { connection_.discardDelayedMessages(); }

private:
    STPSpecClass& connection_;
    STPTransport& transport_;
};

namespace {

// Has no destination but the host log.
class HostOnlyLog final : public STPLog {
public:
    bool isReceived() const override { return qvxlog_enabled; }
};

template <class Table>
const STPMessageEntry* find_by_name(const Table& table, std::string_view name) {
    const auto found = std::ranges::find_if(
        table, [&](const STPMessageEntry& entry) { return entry.name == name; });
    return found == table.end() ? nullptr : &*found;
}

const char* name_or_unknown(const char* group_name) {
    return group_name ? group_name : "UnknownGroupName";
}

}  // namespace

STPSpecClass::STPSpecClass(const STPInterface& description)
    : interface_(description),
      retryHandler_(std::make_shared<STPRetryHandler>()),
      tagMap_(description.tags.size(), kNoPeerTag),
      sendTable_(description.sendTable.begin(), description.sendTable.end()),
      ownLog_(std::make_unique<HostOnlyLog>()),
      sendLog_(ownLog_.get()),
      receiveLog_(ownLog_.get()),
      logName_(format_text("Uninitialized STPSpecClass: 0x%I64x",
                           static_cast<uint64_t>(reinterpret_cast<uintptr_t>(this)))) {
    buildTraceNames("[?,?]");
}

STPSpecClass::~STPSpecClass() {
    const int32_t refCount = references();
    GEN_ASSERT(refCount == 0);
}

void STPSpecClass::buildTraceNames(const std::string& routing) {
    const auto names = [&](std::span<const STPMessageEntry> table, const char* kind) {
        std::vector<std::string> result;
        for (const STPMessageEntry& entry : table) {
            result.push_back(name_or_unknown(getGroupName()) + routing + kind + entry.name);
        }
        return result;
    };
    receiveTraceNames_ = names(interface_.receiveTable, "::msg_");
    sendTraceNames_ = names(sendTable_, "::send_");
}

void STPSpecClass::setTransport(STPTransport* transport, RN local, RN remote, uint32_t traceId) {
    const Ref keepAlive(this);
    Ref next(transport);
    local = local != 0 ? local : getDefaultLocalRN();
    remote = remote != 0 ? remote : getDefaultRemoteRN();
    // They could never reach this end again.
    if (transport != getTransport() || local != localRN_ || remote != remoteRN_) {
        discardDelayedMessages();
    }

    listener_.reset();
    transport_ = std::move(next);
    localRN_ = local;
    remoteRN_ = remote;
    traceId_ = traceId;
    if (transport_) listener_ = std::make_unique<STPSpecClass_HandleMessages>(*this);

    const std::string routing = format_text("[%d,%d]", localRN_, remoteRN_);
    logName_ = format_text("STP__%s %s", name_or_unknown(getGroupName()), routing.c_str());
    buildTraceNames(routing);
    setDefaultRetryHandler(std::make_unique<STPRetryHandler>(transport));
}

void STPSpecClass::setRetryHandler(std::unique_ptr<RetryHandler> rt) {
    GEN_ASSERT(rt != NULL);
    retryHandler_ = std::move(rt);
    retryHandlerFromOutside_ = true;
}

void STPSpecClass::setDefaultRetryHandler(std::unique_ptr<RetryHandler> rt) {
    GEN_ASSERT(rt != NULL);
    if (!retryHandlerFromOutside_) retryHandler_ = std::move(rt);
}

void STPSpecClass::markDown() {
    if (isDown()) return;
    sendUp_ = false;
    receiveUp_ = false;
    onConnectionDown();
}

void STPSpecClass::handleAsciiMessage(STPMessage& /*message*/, STPMessage* /*reply*/,
                                      int32_t /*index*/) {
    gen_warning("unexpected stp ascii message");
}

void STPSpecClass::handleBinaryMessage(STPMessage& /*message*/, STPMessage* /*reply*/,
                                       int32_t /*index*/) {
    gen_warning("unexpected stp binary message");
}

uint8_t STPSpecClass::handleCommandMessage(STPMessage& /*message*/, STPMessage* /*reply*/,
                                           int32_t /*index*/, int32_t /*action*/) {
    gen_warning("unexpected stp command message");
    return 0;
}

const STPMessageEntry* STPSpecClass::receiveEntry(int32_t index) const {
    return index >= 0 && index < getReceiveCount() ? &interface_.receiveTable[index] : nullptr;
}

const char* STPSpecClass::receiveName(int32_t index) const {
    const STPMessageEntry* entry = receiveEntry(index);
    return entry ? entry->name : "";
}

int32_t STPSpecClass::receiveId(const char* name) const {
    return name ? receiveIdN(name) : kNoMessageId;
}

int32_t STPSpecClass::receiveIdN(std::string_view name) const {
    const STPMessageEntry* entry = find_by_name(interface_.receiveTable, name);
    return entry ? entry->id : kNoMessageId;
}

const STPMessageEntry* STPSpecClass::findSendEntry(const char* name) const {
    return name ? findSendEntryN(name) : nullptr;
}

const STPMessageEntry* STPSpecClass::findSendEntryN(std::string_view name) const {
    const STPMessageEntry* entry = find_by_name(sendTable_, name);
    return entry ? entry : find_by_name(extraTable_, name);
}

void STPSpecClass::setLog(STPLog* log) {
    setSendLog(log);
    setReceiveLog(log);
}

void STPSpecClass::setLogGrowable(bool growable) {
    sendLog_->setGrowable(growable);
    receiveLog_->setGrowable(growable);
}

void STPSpecClass::logLine(STPLog* log, const char* format, ...) const {
    if (!log) return;
    GEN_VARARGS(arguments, format);
    log->logStart(this);
    log->vappendf(format, arguments);
    log->logEnd(this);
}

void STPSpecClass::traceTraffic(bool sent) const {
    QVXLog_Flag(traceId_, !sent);
}

void STPSpecClass::allowSetForegroundWindow() {
    platform::allow_any_process_to_foreground();
}

void STPSpecClass::bringToForeground() {
    platform::bring_to_foreground();
}
