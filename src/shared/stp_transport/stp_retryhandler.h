// Retry handlers and conditions that tie a wait to a transport or a connection end.
#pragma once

#include <cstdint>

#include "shared/libcxxutil/ut_ref.h"
#include "shared/libcxxutil/ut_retryhandler.h"
#include "shared/stp_transport/stp_specclass.h"
#include "shared/stp_transport/stp_transport.h"

// Waits by servicing a transport, and gives up when that fails. It holds no reference.
class STPRetryHandler : public RetryHandler {
public:
    STPRetryHandler() = default;
    explicit STPRetryHandler(int32_t timeoutCode) : RetryHandler(timeoutCode) {}
    explicit STPRetryHandler(STPTransport* transport) : transport_(transport) {}
    STPRetryHandler(STPTransport* transport, int32_t timeoutCode)
        : RetryHandler(timeoutCode), transport_(transport) {}

    bool retryOp() override;
    void waitOnce() override;

private:
    STPTransport* transport_ = nullptr;
};

class TimeoutSTPRetryHandler : public STPRetryHandler {
public:
    TimeoutSTPRetryHandler(STPTransport* transport, uint32_t timeoutMs);
};

// Waits by running the global event loop, for as long as the connection end is up. It holds no
// reference.
class IdleConnRetryHandler : public TimeoutSTPRetryHandler {
public:
    IdleConnRetryHandler(STPSpecClass* connection, uint32_t timeoutMs, int32_t sleepMs);

    bool retryOp() override;
    void waitOnce() override;

private:
    int32_t sleepMs_ = 0;
    STPSpecClass* connection_ = nullptr;
};

// Keeps a connection end alive, and ends the wait when it goes down.
class STP_RetryCondition : public RetryCondition {
public:
    explicit STP_RetryCondition(STPSpecClass* connection) : connection_(connection) {}

    bool mayRetry() override { return !connection_->isDown(); }

private:
    Ref<STPSpecClass> connection_;
};
