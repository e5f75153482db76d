#include "shared/stp_transport/stp_binding.h"

#include <utility>

#include "shared/scoped.h"

namespace {

// In place of the sequence number of a message that went out and whose reply nobody awaits.
constexpr int32_t kNotAwaited = -1;

void start_line(STPLog& log, const STPSpecClass& connection, const char* prefix,
                const char* message_name) {
    log.logStart(&connection);
    log.append(prefix);
    log.append(message_name);
    log.append(": ");
}

void end_line(STPLog& log, const STPSpecClass& connection) {
    log.append("\n");
    log.logEnd(&connection);
}

}  // namespace

STPCall::STPCall(STPSpecClass& connection, size_t row, const STPCallOptions& options)
    : connection_(connection),
      condition_(&connection),
      transport_(connection.transport_),
      defaultRetry_(connection.retryHandler_),
      entry_(connection.sendTable_[row]),
      options_(options) {
    sending_ =
        connection.send(entry_, options_.blocking, &options_.retry, &condition_, options_.error);
    if (!sending_) return;

    openLine_ = connection.sendLogFor(entry_);
    scope_.emplace(connection.sendTraceNames_[row].c_str());
    request_ = transport_->createMessage(connection.localRN_, connection.remoteRN_, options_.type,
                                         entry_.id, options_.flags);
    if (options_.type == STPPacketType::Ascii) request_->printWord(entry_.name);
}

STPCall::~STPCall() {
    endLine();
    if (sending_) finishSend(0);
}

bool STPCall::send() {
    endLine();
    const int32_t sequence =
        options_.blocking ? transport_->sendMessage(*request_, options_.retry, options_.error)
                          : transport_->enqueueMessage(*request_);
    if (sequence == 0) report_to(options_.error, transport_->getError());
    const bool oneWay = !options_.blocking || (options_.flags & stp_flag::kOneWay);
    // A lost message is noted in the log, whether a reply was to come or not.
    finishSend(oneWay && sequence != 0 ? kNotAwaited : sequence);
    if (oneWay || sequence == 0) return sequence != 0;

    {
        const ScopedIncrement busy(connection_.busyCount_);
        reply_ = transport_->awaitResponse(sequence, options_.retry, &condition_, options_.error);
    }
    if (reply_) connection_.traceTraffic(false);
    return reply_ != nullptr;
}

void STPCall::finishSend(int32_t sequence) {
    sending_ = false;
    connection_.sendDone(entry_, options_.blocking, options_.retry, &condition_, sequence);
}

STPLog* STPCall::startReplyLine() {
    scope_.reset();
    openLine_ = connection_.receiveLog();
    if (openLine_) start_line(*openLine_, connection_, "RECV: ", entry_.name);
    return openLine_;
}

void STPCall::endLine() {
    if (openLine_) end_line(*std::exchange(openLine_, nullptr), connection_);
}

STPDispatch::STPDispatch(const STPSpecClass& connection, int32_t index)
    : connection_(connection),
      index_(index),
      scope_(connection.receiveTraceNames_[index].c_str()) {}

void STPDispatch::startLine(STPLog& log, const char* prefix) {
    start_line(log, connection_, prefix, connection_.receiveName(index_));
}

void STPDispatch::endLine(STPLog& log) {
    end_line(log, connection_);
}
