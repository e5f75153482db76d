// What every interface binding does around one send and around one dispatch: checks, references,
// the wait, the trace scope and the frame of each log line. The binding adds only the fields.
//
// The `fields` arguments are callables that take an STPLog& and append the fields to the line.
// They run only when something receives the line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "shared/libcxxutil/ut_qvxlog.h"
#include "shared/stp_transport/stp_retryhandler.h"
#include "shared/stp_transport/stp_specclass.h"

struct STPCallOptions {
    STPPacketType type = STPPacketType::Ascii;
    uint32_t flags = stp_flag::kRequest;
    bool blocking = true;           // false only queues; for one-way messages
    RetryHandler* retry = nullptr;  // null: the connection's own
    STPError* error = nullptr;
};

// One outgoing message:
//
//     STPCall call(*this, row, {.flags = ..., .retry = retry, .error = error});
//     if (!call.accepted()) return;
//     call.logRequest([&](STPLog& log) { ... });
//     call.request().printNamedNum("block", block);
//     if (!call.send()) return;
//     size = call.reply().parseNamedNum("size");  // requests only, as is the next line
//     call.logReply([&](STPLog& log) { ... });
class STPCall {
public:
    // `row` is the message's index in the interface's send table.
    STPCall(STPSpecClass& connection, size_t row, const STPCallOptions& options);
    STPCall(const STPCall&) = delete;
    STPCall& operator=(const STPCall&) = delete;
    ~STPCall();

    // False when the connection refuses to send; nothing else may be called then.
    bool accepted() const { return request_ != nullptr; }

    template <class Fields>
    void logRequest(Fields&& fields) {
        if (openLine_) fields(*openLine_);
    }
    // An ascii body already holds the message's name.
    STPMessage& request() { return *request_; }

    // Sends the message and, unless it is one-way, waits for the reply. False when either failed.
    bool send();

    STPMessage& reply() { return *reply_; }
    template <class Fields>
    void logReply(Fields&& fields) {
        if (STPLog* log = startReplyLine()) {
            fields(*log);
            endLine();
        }
    }

private:
    STPLog* startReplyLine();
    void endLine();
    void finishSend(int32_t sequence);

    STPSpecClass& connection_;
    STP_RetryCondition condition_;
    Ref<STPTransport> transport_;
    std::shared_ptr<RetryHandler> defaultRetry_;
    const STPMessageEntry& entry_;
    STPCallOptions options_;
    bool sending_ = false;
    STPLog* openLine_ = nullptr;
    std::optional<LogStackScope> scope_;
    STPMessagePtr request_;
    STPMessagePtr reply_;
};

// One incoming message, from after its fields are read until its outputs are written:
//
//     STPDispatch dispatch(*this, index);
//     dispatch.logRequest([&](STPLog& log) { ... });
//     msg_reset(block, error);
//     if (!reply) return;
//     reply->printNamedNum("error", error);
//     dispatch.logReply([&](STPLog& log) { ... });
class STPDispatch {
public:
    // `index` must be a row of the receive table.
    STPDispatch(const STPSpecClass& connection, int32_t index);

    template <class Fields>
    void logRequest(Fields&& fields) {
        writeLine(connection_.receiveLog(), "RECV: ", fields);
    }
    template <class Fields>
    void logReply(Fields&& fields) {
        writeLine(connection_.sendLog(), "REPLY: ", fields);
    }

private:
    template <class Fields>
    void writeLine(STPLog* log, const char* prefix, Fields& fields) {
        if (!log) return;
        startLine(*log, prefix);
        fields(*log);
        endLine(*log);
    }
    void startLine(STPLog& log, const char* prefix);
    void endLine(STPLog& log);

    const STPSpecClass& connection_;
    int32_t index_ = 0;
    LogStackScope scope_;
};
