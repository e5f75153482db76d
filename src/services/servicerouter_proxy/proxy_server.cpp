// The server's side of a service connection.
#include "services/servicerouter_proxy/servicerouter_proxy.h"

#include <utility>

#include "services/servicerouter_proxy/negotiator.h"

namespace {

// Null on failure.
DirectListenerPtr connect_to_requester(ServiceRouter_Proxy* proxy, const char* address,
                                       int32_t port) {
    const auto transport = make_ref<STPTransport>();
    STPError error;
    transport->connect(address, port, &error);
    if (error.failed()) return nullptr;
    return DirectListenerPtr(new DirectConnect_STPSocketListener(transport.get(), proxy));
}

}  // namespace

// Answers in two stages: first whether the connection could be made, then the negotiation of its
// tables. A service without a factory, a requester of kNoPlugin, a failed direct connect and a
// factory that returns nothing leave conn null, and the request is refused.
void ServiceRouter_Proxy::msg_ConnectionRequestedEvent(int32_t requesting_plugin_id,
                                                       int32_t requesting_plugin_pid, RN serviceRN,
                                                       RN remoteRN, const Texts& name_value_pairs,
                                                       bool direct_connect,
                                                       int32_t direct_connect_port,
                                                       const char* direct_connect_addr) {
    const auto offered = _factoriesByRN.find(serviceRN);
    ServiceFactory* factory = offered == _factoriesByRN.end() ? nullptr : offered->second;
    DirectListenerPtr direct;
    Ref<STPSpecClass> conn;
    if (factory && requesting_plugin_id != kNoPlugin) {
        STPTransport* transport = getTransport();
        // A program that asks itself would never hear its own tables, which it uses unsent.
        if (direct_connect && requesting_plugin_id != _pluginId) {
            direct = connect_to_requester(this, direct_connect_addr, direct_connect_port);
            // A direct connect that fails leaves no transport. The router's is not used instead,
            // so the request is refused.
            transport = direct ? direct->getTransport() : nullptr;
        }
        if (transport) conn = factory->createService(transport, serviceRN, remoteRN);
    }
    // Goes out before the negotiation, for refusals too: a true here says that the connection
    // exists, not that its tables were agreed.
    sendConnectionAcceptedEvent(serviceRN, remoteRN, static_cast<bool>(conn), false, nullptr,
                                nullptr);
    if (!conn) {
        if (direct) keepUntilRequesterHangsUp(std::move(direct));
        return;
    }

    conn->setTraceId(static_cast<uint32_t>(requesting_plugin_pid));
    addNegotiatingConnection(conn.get(), requesting_plugin_id, true, std::move(direct));

    const std::vector<HookText>& pairs = name_value_pairs.data;
    // Names and values alternate: {a, 1, b} stores a=1 and leaves the unpaired b out. The
    // requester's ID is part of the key, so two plugins can use the same name; a repeated name
    // keeps its last value.
    for (size_t i = 0; i + 1 < pairs.size(); i += 2) {
        if (!pairs[i] || !pairs[i + 1]) continue;
        _nameValueCache[{requesting_plugin_id, pairs[i].get()}] = gen_strdup(pairs[i + 1].get());
    }

    // A request to itself is negotiated and finished before this returns. For another plugin the
    // negotiator takes over the connection.
    if (requesting_plugin_id == _pluginId) {
        conn->negotiateLocal(nullptr, nullptr);
        finishAcceptedConnection(*conn, *factory);
    } else {
        _negotiator->add(std::move(conn), requesting_plugin_id, factory);
    }
}

// Closed at once, the socket would end the requester's wait before the refusal has reached it.
void ServiceRouter_Proxy::keepUntilRequesterHangsUp(DirectListenerPtr refused) {
    // Dead sockets are cleared out when the next refusal arrives; closeConnections drops the rest.
    std::erase_if(_refusedDirectConnections, [](const auto& older) { return older->isDead(); });
    _refusedDirectConnections.push_back(std::move(refused));
}

// The requester would otherwise wait for this side's tables for ever.
void ServiceRouter_Proxy::abandonAcceptedConnection(STPSpecClass& conn) {
    conn.markDown();
    sendDropServiceConnection(conn.getLocalRN(), conn.getRemoteRN(), false, nullptr, nullptr);
}

// The factory hears of every outcome, and may still drop the connection.
void ServiceRouter_Proxy::finishAcceptedConnection(STPSpecClass& conn, ServiceFactory& factory) {
    // Comes before the call to the factory, which therefore finds a failed negotiation already
    // down. The later isDown also catches a drop by the factory itself, and only a connection that
    // is still up is established.
    if (!conn.isNegotiated() && !conn.isDown()) abandonAcceptedConnection(conn);
    factory.negotiationFinished(&conn);
    _servedConnection = true;
    if (conn.isDown()) {
        removeNegotiatingConnection(&conn);
    } else {
        establish(&conn);
    }
}
