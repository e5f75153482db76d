// What the proxy keeps for one connection to or from a service.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "services/host/shared_object_connection.h"
#include "shared/libcxxutil/ut_ref.h"
#include "shared/stp_transport/stp_retryhandler.h"
#include "shared/stp_transport/stp_socket_listener.h"

class ServiceRouter_Proxy;

// Drives the transport of a connection that bypasses the router. It holds no reference on the
// proxy, which owns it through its records.
class DirectConnect_STPSocketListener : public STPSocketListener {
public:
    DirectConnect_STPSocketListener(STPTransport* transport, ServiceRouter_Proxy* proxy)
        : STPSocketListener(transport), proxy_(proxy) {}
    // Only the last release may delete the object.
    ~DirectConnect_STPSocketListener() override;

    void addRef() { ++refCount_; }
    void release();

    void onReadable() override;

private:
    ServiceRouter_Proxy* proxy_ = nullptr;
    int32_t refCount_ = 1;
};

// The requester's side of a direct connection until its server is known: a listening socket, and
// the clients that have come to it. Only the server that the router announced is taken, known by
// what it says first: its half of the negotiation, from the service's RN to the requester's.
// Anybody else who finds the port is closed before this side has said a word; so is a client on
// this machine that the system does not show to be a process of this user, whatever it says and
// on whichever interface. Windows is not asked (platform/socket_owner.h).
class DirectConnectWait {
public:
    // On the loopback interface, unless the server is known to run on another machine. Null when
    // no port could be had.
    static std::unique_ptr<DirectConnectWait> listen(int32_t* port, bool loopbackOnly);
    DirectConnectWait(const DirectConnectWait&) = delete;
    DirectConnectWait& operator=(const DirectConnectWait&) = delete;
    // Closes every socket that was not handed over.
    ~DirectConnectWait();

    // Whether a client has come by now. Never waits. The proxy's log hears of each client that is
    // taken or turned away.
    bool anyoneCame(const ServiceRouter_Proxy& proxy);
    // The server's socket, which the caller then owns, or kNoSocket when the wait ended without it.
    platform::Socket awaitServer(RN serviceRN, RN localRN, RetryHandler* rt,
                                 const ServiceRouter_Proxy& proxy);

private:
    enum class Verdict { Undecided, Announced, Stranger };

    explicit DirectConnectWait(platform::Socket listener) : listener_(listener) {}
    void acceptArrivals(const ServiceRouter_Proxy& proxy);
    bool isReadable(platform::Socket socket) const;
    Verdict judge(platform::Socket client, RN serviceRN, RN localRN) const;

    platform::Socket listener_ = platform::kNoSocket;
    std::vector<platform::Socket> clients_;
};

struct DirectListenerRelease {
    void operator()(DirectConnect_STPSocketListener* listener) const { listener->release(); }
};

// Holds one reference.
using DirectListenerPtr = std::unique_ptr<DirectConnect_STPSocketListener, DirectListenerRelease>;

class ServiceConnectionRecord {
public:
    // Takes a reference on the connection. `accepted` says that this program is the server.
    ServiceConnectionRecord(STPSpecClass* connection, bool sharedObject, int32_t pluginId,
                            bool accepted,
                            std::unique_ptr<SharedObjectConnection> sharedObjectConnection,
                            DirectListenerPtr directListener);
    // Ends a shared object's service, and closes a direct connection's socket.
    ~ServiceConnectionRecord();

    STPSpecClass* getConnection() const { return connection_.get(); }
    int32_t getPluginId() const { return pluginId_; }
    SharedObjectConnection* getSharedObjectConnection() const {
        return sharedObjectConnection_.get();
    }
    DirectConnect_STPSocketListener* getDirectListener() const { return directListener_.get(); }
    bool isAccepted() const { return accepted_; }
    bool isSharedObject() const { return sharedObject_; }

private:
    Ref<STPSpecClass> connection_;
    int32_t pluginId_ = 0;
    bool sharedObject_ = false;
    bool accepted_ = false;
    std::unique_ptr<SharedObjectConnection> sharedObjectConnection_;
    DirectListenerPtr directListener_;
};

// A wait of limited length that also ends when a service connection goes down. It holds no
// reference.
class ServiceConnRetryHandler : public STPRetryHandler {
public:
    // Waits on the router's transport, and connects to the router for that if need be.
    ServiceConnRetryHandler(STPSpecClass* connection, int32_t milliseconds,
                            ServiceRouter_Proxy* proxy);
    ServiceConnRetryHandler(STPSpecClass* connection, int32_t milliseconds,
                            STPTransport* transport);

    bool retryOp() override;

private:
    STPSpecClass* connection_ = nullptr;
};
