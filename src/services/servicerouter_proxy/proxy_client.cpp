// The requester's side of a service connection: routed, direct, or to a shared object.
#include "services/servicerouter_proxy/servicerouter_proxy.h"

#include <algorithm>
#include <utility>

#include "shared/genout.h"
#include "shared/scoped.h"

struct ServiceRouter_Proxy::ServiceRequest {
    const char* service_name = nullptr;
    int32_t plugin_id = kNoPlugin;
    const char* working_dir = nullptr;
    bool local_only = false;
    bool no_reuse = false;
    bool client_start = false;
    bool direct = false;
};

namespace {

constexpr int32_t kNoPort = -1;

void clear_results(bool* was_found, bool* was_accepted, HookText* error_text) {
    if (was_found) *was_found = false;
    if (was_accepted) *was_accepted = false;
    if (error_text) error_text->reset();
}

bool fail_because(const char* reason, HookText* error_text) {
    if (error_text) *error_text = gen_strdup(reason);
    return false;
}

// Also gives up when the connection goes down, as it does when the server drops it.
bool negotiate_with_server(STPSpecClass& conn, RetryHandler* rt) {
    if (!rt) rt = conn.getRetryHandler();
    STP_RetryCondition condition(&conn);
    rt->installCondition(&condition);
    const ScopeExit uninstall([&] { rt->uninstallCondition(&condition); });

    STPError error;
    conn.negotiate(rt, &error);
    return !error.failed();
}

}  // namespace

bool ServiceRouter_Proxy::requestServiceConnection(const char* serviceName, STPSpecClass* conn,
                                                   bool* wasFound, bool* wasAccepted,
                                                   RetryHandler* rt, const char* working_dir,
                                                   bool local_only, bool no_reuse,
                                                   bool client_start, bool direct,
                                                   HookText* errorText) {
    return requestConnection(
        {serviceName, kNoPlugin, working_dir, local_only, no_reuse, client_start, direct}, conn,
        wasFound, wasAccepted, rt, errorText);
}

bool ServiceRouter_Proxy::connectToServiceOnPlugin(const char* serviceName, STPSpecClass* conn,
                                                   int32_t providingPluginId, RetryHandler* rt,
                                                   bool direct, HookText* errorText) {
    bool found = false;
    bool accepted = false;
    return requestConnection(
               {.service_name = serviceName, .plugin_id = providingPluginId, .direct = direct},
               conn, &found, &accepted, rt, errorText) &&
           found && accepted;
}

bool ServiceRouter_Proxy::requestConnection(const ServiceRequest& request, STPSpecClass* conn,
                                            bool* wasFound, bool* wasAccepted, RetryHandler* rt,
                                            HookText* errorText) {
    const Ref keepAlive(this);
    clear_results(wasFound, wasAccepted, errorText);
    // No reply could be matched to a request without a name.
    if (_proxyDisabled || !request.service_name || (request.direct && !rt)) return false;
    if (!ensureConnected(rt) || !getTransport()) return false;

    const uint32_t cookie = nextClientCookie();
    int32_t port = kNoPort;
    std::unique_ptr<DirectConnectWait> direct =
        request.direct ? DirectConnectWait::listen(&port, !runsElsewhere(request.plugin_id, rt))
                       : nullptr;
    if (request.direct && !direct) return false;

    STPError error;
    sendRequestServiceConnection(request.service_name, request.plugin_id, request.working_dir,
                                 request.local_only, cookie, request.no_reuse, request.client_start,
                                 request.direct, port, false, nullptr, &error);
    if (error.failed()) {
        return fail_because(isUsable() ? error.text : whyNoReply(), errorText);
    }
    return awaitConnectionReply(request.service_name, conn, wasFound, wasAccepted, cookie, rt,
                                std::move(direct), errorText);
}

// Every service that the router names runs on this machine, but for one of a plugin that the
// router was asked to connect on another, which is told apart only when the request names it.
bool ServiceRouter_Proxy::runsElsewhere(int32_t pluginId, RetryHandler* rt) {
    if (pluginId == kNoPlugin) return false;
    ConnectedPluginInfoList plugins;
    if (!getConnectedPluginInfo(rt, &plugins)) return false;
    const auto plugin = std::ranges::find(plugins.data, pluginId, &ConnectedPluginInfo::_pluginID);
    return plugin != plugins.data.end() && !plugin->_onSameHostAsCaller;
}

void ServiceRouter_Proxy::msg_ConnectionReplyEvent(const char* serviceName, RN localRN,
                                                   bool wasFound, bool is_shared_object,
                                                   bool wasAccepted, RN serviceRN,
                                                   int32_t plugin_id, int32_t plugin_pid,
                                                   const char* shared_object_name,
                                                   uint32_t client_cookie, const char* error_msg) {
    _connectionReplies.push_back({gen_strdup(serviceName), localRN, wasFound, is_shared_object,
                                  wasAccepted, serviceRN, plugin_id, plugin_pid,
                                  gen_strdup(shared_object_name), client_cookie,
                                  gen_strdup(error_msg)});
}

bool ServiceRouter_Proxy::awaitConnectionReply(const char* serviceName, STPSpecClass* conn,
                                               bool* wasFound, bool* wasAccepted, uint32_t cookie,
                                               RetryHandler* rt,
                                               std::unique_ptr<DirectConnectWait> direct,
                                               HookText* errorText) {
    const Ref keepAlive(this);
    clear_results(wasFound, wasAccepted, errorText);
    if (!getTransport() || (direct && !rt)) return false;

    const auto findReply = [&] {
        return std::ranges::find_if(_connectionReplies, [&](const ConnectionReplyRecord& reply) {
            return reply.serviceName && gen_streq(reply.serviceName.get(), serviceName) &&
                   reply.client_cookie == cookie;
        });
    };
    const auto arrived = [&] { return findReply() != _connectionReplies.end(); };
    if (!awaitReply(rt, arrived)) return fail_because(whyNoReply(), errorText);

    const auto position = findReply();
    const ConnectionReplyRecord reply = std::move(*position);
    _connectionReplies.erase(position);

    if (wasFound) *wasFound = reply.wasFound;
    if (wasAccepted) *wasAccepted = reply.wasAccepted;
    if (!reply.wasFound || !(reply.wasAccepted || reply.is_shared_object)) {
        return fail_because(reply.error_msg.get(), errorText);
    }
    if (!reply.is_shared_object) {
        return attachAcceptedConnection(*conn, reply, rt, std::move(direct));
    }
    direct.reset();
    return attachSharedObject(*conn, reply);
}

// A direct connection has no transport of its own before the reply, so it cannot die.
const char* ServiceRouter_Proxy::whyNoReply() const {
    if (!isTransportAlive()) return "Transport died while waiting for connection.";
    if (isDown()) return "Connection was marked down while waiting for connection.";
    return "Timed out while waiting for connection.";
}

bool ServiceRouter_Proxy::attachSharedObject(STPSpecClass& conn,
                                             const ConnectionReplyRecord& reply) {
    lendLog(conn);
    auto library = std::make_unique<SharedObjectConnection>();
    if (!library->connect(reply.shared_object_name.get(), reply.serviceName.get(), &conn)) {
        gen_error("Unable to setup connection to shared object service.\n");
        withdrawLog(conn);
        return false;
    }
    addServiceConnection(&conn, true, kNoPlugin, false, std::move(library), nullptr);
    return true;
}

bool ServiceRouter_Proxy::attachAcceptedConnection(STPSpecClass& conn,
                                                   const ConnectionReplyRecord& reply,
                                                   RetryHandler* rt,
                                                   std::unique_ptr<DirectConnectWait> direct) {
    // A server connects before it accepts, so without a client by now the router carries the
    // connection.
    if (direct && !direct->anyoneCame(*this)) direct.reset();
    DirectListenerPtr directListener;
    if (direct) {
        const platform::Socket server =
            direct->awaitServer(reply.serviceRN, reply.localRN, rt, *this);
        direct.reset();
        if (server == platform::kNoSocket) {
            return abandonRequestedConnection(reply, false);
        }
        const auto transport = make_ref<STPTransport>();
        transport->bindFD(server);
        directListener.reset(new DirectConnect_STPSocketListener(transport.get(), this));
    }

    _rnsInUse.insert(reply.localRN);
    conn.setTransport(directListener ? directListener->getTransport() : getTransport(),
                      reply.localRN, reply.serviceRN, static_cast<uint32_t>(reply.plugin_pid));
    // Recorded already, so that a drop or a change of the log reaches it during the wait.
    const Ref keepAlive(&conn);
    addNegotiatingConnection(&conn, reply.plugin_id, false, std::move(directListener));

    if (reply.dropped) conn.markDown();
    bool negotiated = true;
    if (_rnsInUse.contains(reply.serviceRN)) {
        conn.negotiateLocal(rt, nullptr);
    } else {
        negotiated = negotiate_with_server(conn, rt);
    }
    if (negotiated && !conn.isDown()) {
        establish(&conn);
        return true;
    }

    removeNegotiatingConnection(&conn);
    return abandonRequestedConnection(reply, true);
}

// The router has given the connection an RN on this side, and the server waits for it. False.
bool ServiceRouter_Proxy::abandonRequestedConnection(const ConnectionReplyRecord& reply,
                                                     bool rnTaken) {
    // A drop during the wait has done this already.
    if (!rnTaken || _rnsInUse.contains(reply.localRN)) {
        if (!reply.dropped) {
            sendDropServiceConnection(reply.localRN, reply.serviceRN, false, nullptr, nullptr);
        }
        sendReleaseRN(reply.localRN, false, nullptr, nullptr);
    }
    return false;
}
