// What a program derives from to hear of the end of a service connection or of the proxy. The
// proxy never deletes a listener.
#pragma once

#include "shared/libcxxutil/ut_ref.h"
#include "shared/stp_transport/stp_specclass.h"

class ServiceRouter_Proxy;

// Hears of every connection, whether or not it is bound to one.
class ConnectionDiedListener {
public:
    ConnectionDiedListener() = default;
    explicit ConnectionDiedListener(STPSpecClass* connection) : connection_(connection) {}
    virtual ~ConnectionDiedListener() = default;

    virtual void connectionDied(STPSpecClass* /*connection*/) {}
    // Whether the death of its own connection also takes the listener off the proxy's list.
    virtual bool removeAfterNotify() { return false; }

    STPSpecClass* getConnection() const { return connection_.get(); }

private:
    Ref<STPSpecClass> connection_;
};

class SRProxyShutdownListener {
public:
    SRProxyShutdownListener() = default;
    explicit SRProxyShutdownListener(ServiceRouter_Proxy* proxy) : proxy_(proxy) {}
    virtual ~SRProxyShutdownListener() = default;

    // Called once, before the router is asked to disconnect the program.
    virtual void proxyShutdown(ServiceRouter_Proxy* proxy) = 0;

protected:
    ServiceRouter_Proxy* proxy_ = nullptr;
};
