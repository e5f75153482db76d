// Sees the connections that the proxy has accepted through their negotiation, from the event loop,
// so that a slow client never holds the server up.
#pragma once

#include <cstdint>
#include <vector>

#include "shared/libcxxutil/ut_idle_clients.h"
#include "shared/libcxxutil/ut_ref.h"
#include "shared/stp_transport/stp_specclass.h"

class ServiceFactory;
class ServiceRouter_Proxy;

struct PendingNegotiation {
    Ref<STPSpecClass> connection;
    int32_t pluginId = 0;
    ServiceFactory* factory = nullptr;
};

class Negotiator final : public Idler {
public:
    explicit Negotiator(ServiceRouter_Proxy* proxy) : proxy_(proxy) {}
    Negotiator(const Negotiator&) = delete;
    Negotiator& operator=(const Negotiator&) = delete;
    ~Negotiator();

    // Queues this side's tables. When that fails, the proxy drops the connection.
    void add(Ref<STPSpecClass> connection, int32_t pluginId, ServiceFactory* factory);

    void idle(IdleNotifier* notifier) override;
    bool mayRunNested() override { return false; }

private:
    ServiceRouter_Proxy* proxy_ = nullptr;
    // The negotiator is an idler of the global loop while this has an entry.
    std::vector<PendingNegotiation> pending_;
};
