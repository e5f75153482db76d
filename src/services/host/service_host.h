// The registry behind the service exports: the services that a host has started, by id.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>

#include "services/host/link_numbers.h"
#include "shared/libcxxutil/ut_idle_clients.h"
#include "shared/libcxxutil/ut_ref.h"
#include "shared/stp_transport/stp_specclass.h"
#include "shared/stp_transport/stp_transport.h"

// Gives the host a turn.
struct HostFunction {
    void (*function)(int32_t) = nullptr;
    int32_t argument = 0;

    void operator()() const {
        if (function) function(argument);
    }
};

// Keeps the host and a service talking while this library runs the global event loop.
class HostFuncListener : public SocketListener {
public:
    HostFuncListener(HostFunction host, STPTransport* transport);
    HostFuncListener(const HostFuncListener&) = delete;
    HostFuncListener& operator=(const HostFuncListener&) = delete;
    ~HostFuncListener() override;

    STPTransport* getTransport() const { return transport_.get(); }

    bool isSocketActive() override { return false; }
    platform::Socket getSocket() override { return platform::kNoSocket; }
    bool wantsRead() override { return true; }
    bool wantsWrite() override { return false; }
    bool hasPendingWork() override { return false; }
    bool isDead() override { return false; }

    void onReadable() override;
    void onWritable() override {}
    void handlePendingWork() override {}
    void handleDead() override {}

private:
    HostFunction host_;
    Ref<STPTransport> transport_;
};

// Once it is destroyed nothing refers to the host any more, even if one of the service's handlers
// is still on the stack.
class HostedService {
public:
    HostedService(STPSpecClass* connection, STPTransport* transport, HostFunction host)
        : host_(host), listener_(host, transport), connection_(connection) {}
    ~HostedService();

    STPSpecClass* getConnection() const { return connection_.get(); }
    void callHost() const { host_(); }

private:
    HostFunction host_;
    HostFuncListener listener_;
    Ref<STPSpecClass> connection_;
};

// One side's half of a loopback link.
struct LinkEnd {
    STPSharedFields fields;
    STPWakeFunction wake = nullptr;
    int32_t transportId = 0;
};

class ServiceHost {
public:
    // Null while there is no registry. A new one counts ids from 1 again.
    static ServiceHost* current();
    static ServiceHost& getOrCreate();
    static void destroy();

    // The new service's id, with `own` filled in; or kNoService.
    int32_t initializeService(const char* name, const LinkEnd& host, LinkEnd& own,
                              HostFunction hostFunction);
    bool shutdownService(int32_t id);
    // A handler may shut down any service, and with the last one the registry.
    static void driveIdle(int32_t id);

    size_t count() const { return services_.size(); }
    STPSpecClass* getConnection(int32_t id) const;
    STPTransport* getTransport(int32_t id) const;

private:
    int32_t lastId_ = 0;
    std::map<int32_t, HostedService> services_;
};
