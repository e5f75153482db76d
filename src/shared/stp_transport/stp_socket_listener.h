// Lets the global event loop drive a transport, for as long as this object lives and the
// transport is not dead.
#pragma once

#include "shared/libcxxutil/ut_idle_clients.h"
#include "shared/libcxxutil/ut_ref.h"
#include "shared/stp_transport/stp_transport.h"

class STPSocketListener : public SocketListener {
public:
    explicit STPSocketListener(STPTransport* transport);
    STPSocketListener(const STPSocketListener&) = delete;
    STPSocketListener& operator=(const STPSocketListener&) = delete;
    ~STPSocketListener() override { leaveLoop(); }

    STPTransport* getTransport() const { return transport_.get(); }

    bool isSocketActive() override { return !transport_->isDead() && !transport_->isLoopback(); }
    platform::Socket getSocket() override { return transport_->getFD(); }
    bool wantsRead() override { return transport_->wantsRead(); }
    bool wantsWrite() override { return transport_->hasPendingOutput(); }
    bool hasPendingWork() override { return transport_->hasBufferedWork(); }
    bool isDead() override { return transport_->isDead(); }

    void onReadable() override { transport_->handleRead(); }
    void onWritable() override { transport_->handleWrite(); }
    void handlePendingWork() override { transport_->processReadBuffer(); }
    void handleDead() override { leaveLoop(); }

private:
    void leaveLoop();

    Ref<STPTransport> transport_;
};
