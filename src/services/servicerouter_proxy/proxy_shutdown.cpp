// The end of the proxy, and the listeners that hear of it.
#include "services/servicerouter_proxy/servicerouter_proxy.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "services/servicerouter_proxy/negotiator.h"
#include "services/servicerouter_proxy/remove_first.h"
#include "shared/gen_exit.h"
#include "shared/genout.h"
#include "shared/libcxxutil/ut_system/command.h"
#include "shared/program_name.h"
#include "shared/scoped.h"

namespace {

// Shows on stderr which plugins the router still lists. The proxy's own ID comes last, so that its
// entry can be told from the others.
void list_connected_plugins(ServiceRouter_Proxy& proxy) {
    ConnectedPluginInfoList plugins;
    if (!proxy.getConnectedPluginInfo(nullptr, &plugins)) {
        gen_fprintf(stderr, "Unable to get connected plugin info from svc_router.\n");
        return;
    }
    if (plugins.count() == 0) {
        gen_fprintf(stderr,
                    "Timed out waiting for svc_router to disconnect, but found no plugins still "
                    "connected.\n");
        return;
    }
    gen_fprintf(stderr, "Plugins still connected to svc_router:\n");
    for (const ConnectedPluginInfo& plugin : plugins.data) {
        gen_fprintf(stderr, "\tPlugin: %s (PID=%d), Persistent: %d, Plugin ID: %d\n",
                    gen_or_empty(plugin._exec.get()), plugin._pid, plugin._persistent,
                    plugin._pluginID);
    }
    gen_fprintf(stderr, "I am plugin ID: %d\n", proxy.getPluginId());
}

}  // namespace

void ServiceRouter_Proxy::addConnectionDiedListener(ConnectionDiedListener* listener) {
    _connectionDiedListeners.push_back(listener);
}

bool ServiceRouter_Proxy::removeConnectionDiedListener(ConnectionDiedListener* listener) {
    return remove_first(_connectionDiedListeners, listener);
}

void ServiceRouter_Proxy::addShutdownListener(SRProxyShutdownListener* listener) {
    _shutdownListeners.push_back(listener);
}

bool ServiceRouter_Proxy::removeShutdownListener(SRProxyShutdownListener* listener) {
    return remove_first(_shutdownListeners, listener);
}

// Each listener leaves the list before it is told, so it may remove others or come back here.
void ServiceRouter_Proxy::notifyShutdownListeners() {
    const Ref keepAlive(this);
    while (!_shutdownListeners.empty()) {
        SRProxyShutdownListener* listener = _shutdownListeners.front();
        // The search finds the front entry itself, so a listener that was added twice is told
        // twice. One that is added during a callback is told as well, because the loop runs until
        // the list is empty.
        removeShutdownListener(listener);
        listener->proxyShutdown(this);
    }
    // Keeps the destructor from reporting an abnormal shutdown.
    _normalShutdown = true;
}

void ServiceRouter_Proxy::requestDisconnect(RetryHandler* rt) {
    if (_proxyDisabled) return;
    const Ref keepAlive(this);
    notifyShutdownListeners();
    // Checked only after the callbacks, as one of them may have ended the connection.
    if (isUsable()) sendRequestServiceRouterDisconnect(true, rt, nullptr);
}

bool ServiceRouter_Proxy::shutdownRouter(const char* message) {
    // A disabled proxy counts as a success. Otherwise true means that the message was sent without
    // an error, not that the router has ended.
    if (_proxyDisabled) return true;
    const Ref keepAlive(this);
    if (!ensureConnected(nullptr)) return false;
    STPError error;
    send_ShutdownNow(message, true, nullptr, &error);
    return !error.failed();
}

void ServiceRouter_Proxy::msg_ShutdownNowEvent(const char* /*shutdown_message*/) {
    gen_process_hooks.exit(EXIT_SUCCESS);
}

// Listeners and router hear of the end first. The wait must be set before the release, because the
// release may run the destructor.
void ServiceRouter_Proxy::destroyGlobalProxy(bool waitForExit) {
    if (_globalProxy) _globalProxy->requestDisconnect(nullptr);
    // A listener may have destroyed it meanwhile.
    if (_globalProxy) _globalProxy->setWaitForRouterExit(waitForExit);
    releaseGlobalProxy();
}

void ServiceRouter_Proxy::releaseGlobalProxy() {
    if (!_globalProxy) return;
    _globalProxy->discardDelayedMessages();
    // The pointer stays while the destructor runs, for the report on a router that does not end.
    _globalProxy->unref();
    // The destructor clears the pointer too, but it has not run if somebody else still holds a
    // reference.
    _globalProxy = nullptr;
}

// The order matters. The factories and the negotiator go before the connections are closed, so no
// negotiation is left to work on them. The wait for child processes follows the disconnect, and
// _globalProxy is cleared only after it, since reportRouterExitTimeout needs the router's location
// from there.
ServiceRouter_Proxy::~ServiceRouter_Proxy() {
    logLine(getLog(), "Destroying ServiceRouter_Proxy.\n");
    _factoriesByRN.clear();
    _negotiator.reset();
    closeConnections();
    waitForChildren();

    // A proxy that is not the global one, such as the second one in reportRouterExitTimeout, must
    // leave the pointer alone.
    if (_globalProxy == this) _globalProxy = nullptr;
    if (!_normalShutdown && _reportAbnormalShutdown) {
        gen_fprintf(stderr, "%s: Abnormal servicerouter proxy shutdown.\n",
                    gen_or_empty(gen_getprogname()));
    }
}

// Nobody is told: the router sees the end of the transport.
void ServiceRouter_Proxy::closeConnections() {
    // Each pass takes the front record out of its list, which is what ends the loop, and marks the
    // connection down before the record is let go.
    for (Records* records : {&_negotiatingConnections, &_serviceConnections}) {
        while (!records->empty()) {
            const RecordPtr record = takeRecord(*records, records->front()->getConnection());
            record->getConnection()->markDown();
        }
    }
    _refusedDirectConnections.clear();
    // The log writes to the stream that _logFile owns, so it is detached before that stream is
    // closed.
    setLog(nullptr);
    _logFile.reset();
    _routerListener.reset();
    if (STPTransport* transport = getTransport()) {
        // Whatever is still queued gets one chance to leave, without a wait.
        transport->handleWrite();
        transport->disconnect();
        transport->discardAllDelayedMessages();
    }
}

// Acts only on a child whose name contains kRouterProgram, and asks the router itself who is still
// connected.
void ServiceRouter_Proxy::reportRouterExitTimeout(platform::Child processHandle, const char* name) {
    if (!_globalProxy || !name || !std::strstr(name, kRouterProgram)) return;
    if (platform::child_has_ended(processHandle)) {
        gen_fprintf(stderr, "svc_router apparently still exists, but we cannot find its PID.\n");
        return;
    }
    const char* host = nullptr;
    int32_t port = 0;
    if (!_globalProxy->getRouterLocation(&host, &port, nullptr)) return;

    // A separate proxy asks, because closeConnections may already have disconnected the transport
    // of the global one. letGo is declared later and so runs first, while the second proxy still
    // exists.
    const auto second = make_ref<ServiceRouter_Proxy>();
    const ScopeExit letGo([&] { second->discardDelayedMessages(); });
    if (!second->connectToSpecifiedRouter(true, host, port, nullptr)) {
        gen_fprintf(stderr, "Unable to connect to sr_host %s, trying again with 127.0.0.1.\n",
                    host);
        // The port stays the same; only the host is replaced, for a router on this machine that
        // cannot be reached under its reported name.
        if (!second->connectToSpecifiedRouter(true, kLoopbackAddress, port, nullptr)) {
            gen_fprintf(stderr,
                        "Unable to connect to svc_router which is apparently still alive.\n");
            return;
        }
    }
    if (second->isUsable()) list_connected_plugins(*second);
}
