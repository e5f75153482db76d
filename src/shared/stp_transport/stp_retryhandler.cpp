/*
 * Decides whether a wait may go on, and spends the time between two such decisions. Each retryOp()
 * adds its own check to that of its base, so an idle wait tests the connection end, then the
 * general limits, then the transport. waitOnce() makes one pass, either by servicing the transport
 * or by running the event loop.
 */
#include "shared/stp_transport/stp_retryhandler.h"

#include "platform/clock.h"
#include "shared/libcxxutil/ut_idle.h"
#include "shared/qvxlog.h"

namespace {

constexpr std::chrono::milliseconds kPauseWithoutTransport(50);

}  // namespace

bool STPRetryHandler::retryOp() {
    if (!RetryHandler::retryOp()) return false;
    if (!transport_ || transport_->isDead()) {
        QVXLog_Message(kRetryLogCategory, "bool STPRetryHandler::retryOp(): Transport dead");
        return false;
    }
    const STPError& error = transport_->getError();
    if (error.failed()) {
        QVXLog_Printf(kRetryLogCategory, "bool STPRetryHandler::retryOp(): Transport error: %s",
                      error.text);
    }
    return !error.failed();
}

void STPRetryHandler::waitOnce() {
    if (transport_) {
        transport_->serviceOnce(STPTransport::kServicePassMs);
    } else {
        // Nothing blocks without a transport, so the pause keeps a waiting loop from spinning.
        platform::sleep_for(kPauseWithoutTransport);
    }
}

TimeoutSTPRetryHandler::TimeoutSTPRetryHandler(STPTransport* transport, uint32_t timeoutMs)
    : STPRetryHandler(transport) {
    setTimeout(timeoutMs);
}

IdleConnRetryHandler::IdleConnRetryHandler(STPSpecClass* connection, uint32_t timeoutMs,
                                           int32_t sleepMs)
    : TimeoutSTPRetryHandler(connection ? connection->getTransport() : nullptr, timeoutMs),
      sleepMs_(sleepMs),
      connection_(connection) {}

bool IdleConnRetryHandler::retryOp() {
    if (connection_ && connection_->isDown()) {
        QVXLog_Message(kRetryLogCategory, "bool IdleConnRetryHandler::retryOp(): Connection down");
        return false;
    }
    return STPRetryHandler::retryOp();
}

void IdleConnRetryHandler::waitOnce() {
    // Replaces the direct servicing of the transport in the base class; only the pass differs, not
    // the conditions for going on.
    IdleNotifierRetryHandler(sleepMs_, IdleNotifier::getGlobalNotifier()).waitOnce();
}
