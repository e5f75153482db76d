// How the proxy finds a router, introduces the program to it, and offers the program's services.
#include "services/servicerouter_proxy/servicerouter_proxy.h"

#include <utility>

#include "platform/socket_owner.h"
#include "services/servicerouter_proxy/router_file.h"
#include "shared/gen_switch.h"
#include "shared/genout.h"
#include "shared/indgensys/full_paths.h"
#include "shared/scoped.h"

namespace {

constexpr RN kProxyRN = 2;
constexpr RN kRouterRN = 1;

// Both give false, for the caller to return.
template <class... Arguments>
bool fail_with_warning(const char* format, Arguments... arguments) {
    gen_warning(format, arguments...);
    return false;
}

bool fail_with_error(const char* text) {
    gen_error("%s", text);
    return false;
}

}  // namespace

// The location file of the proxy's zone, which is only touched under its lock.
class ServiceRouter_Proxy::RouterFileGuard {
public:
    explicit RouterFileGuard(const ServiceRouter_Proxy& proxy)
        : zone_(proxy.getZone()),
          qualifier_(proxy._locationQualifier.get()),
          dir_(proxy.getSrDir()) {}
    RouterFileGuard(const RouterFileGuard&) = delete;
    RouterFileGuard& operator=(const RouterFileGuard&) = delete;
    ~RouterFileGuard() { unlock(); }

    bool lock() {
        return lock_.locked || lockRouterFile(&lock_, zone_, qualifier_, dir_) ||
               fail_with_error("Unable to lock service router file.\n");
    }
    void unlock() { unlockRouterFile(&lock_); }

    int32_t readPort() const { return readRouterPort(zone_, qualifier_, dir_); }
    // The lock stays held.
    bool lockAndRemove() {
        if (!lock()) return false;
        removeRouterFile(zone_, qualifier_, dir_);
        return true;
    }

private:
    const char* zone_ = nullptr;
    const char* qualifier_ = nullptr;
    const char* dir_ = nullptr;
    RouterFileLock lock_;
};

bool ServiceRouter_Proxy::connectToRouter(RetryHandler* rt) {
    if (_connecting) return false;
    const Ref keepAlive(this);
    const ScopedBool connecting(_connecting);

    const bool wantsOwnRouter = _newRouter || _privateRouter;
    if (_launchedByRouter && wantsOwnRouter) {
        gen_warning(
            "Incompatible options specified, defaulting to connecting to launching "
            "ServiceRouter.\n");
    }
    if (!_mayLaunchRouter && wantsOwnRouter) return false;

    if (_launchedByRouter) {
        if (!openRouterTransport(kLoopbackAddress, _routerPort, 0)) {
            return fail_with_error("Unable to connect to ServiceRouter who launched us.\n");
        }
        return initializeOrWarn(_persistent, rt);
    }

    RouterFileGuard file(*this);
    if (_newRouter && !file.lockAndRemove()) return false;
    if (!_privateRouter && _routerPort == 0) return connectToSharedRouter(rt, file);
    file.unlock();

    if (_privateRouter) {
        if (!launchRouter(rt, true)) {
            return fail_with_warning("Unable to launch private service router.\n");
        }
    } else if (!openRouterTransport(kLoopbackAddress, _routerPort, 0)) {
        return fail_with_warning("Unable to connect to service router on 127.0.0.1 port %d.\n",
                                 _routerPort);
    }
    return initializeOrWarn(_persistent, rt);
}

// Once the file has named a port, the lock is held until the connection is set up, so that nobody
// replaces the router meanwhile.
bool ServiceRouter_Proxy::connectToSharedRouter(RetryHandler* rt, RouterFileGuard& file) {
    if (!file.lock()) return false;
    const int32_t port = file.readPort();
    const bool reused = port != 0 && openOwnRouterTransport(port);
    if (!reused) {
        if (!_mayLaunchRouter) return false;
        if (!launchRouter(rt, false)) {
            return fail_with_warning(
                "%s", port == 0
                          ? "Unable to launch service router.\n"
                          : "Unable to connect to a running or launch a new servicerouter.\n");
        }
        if (port == 0) file.unlock();
    }
    if (!reused || !_mayLaunchRouter) return initializeOrWarn(_persistent, rt);
    return initializeRouterConnection(_persistent, rt) || replaceSharedRouter(rt, file);
}

// The lock is still held, so the file that goes is the one that named the broken router.
bool ServiceRouter_Proxy::replaceSharedRouter(RetryHandler* rt, RouterFileGuard& file) {
    gen_warning("Unable to connect to existing service router, attempting to start our own...\n");
    if (!file.lockAndRemove()) return false;
    if (!launchRouter(rt, false)) return fail_with_warning("Unable to launch new servicerouter.\n");
    file.unlock();
    return initializeRouterConnection(_persistent, rt) ||
           fail_with_warning("Failed to initialize new service router.\n");
}

bool ServiceRouter_Proxy::connectToSpecifiedRouter(bool persistent, const char* host, int32_t port,
                                                   RetryHandler* rt) {
    if (_proxyDisabled) return false;
    if (!openRouterTransport(host, port, 0)) {
        return fail_with_warning("Unable to connect to specified service router.\n");
    }
    return initializeOrWarn(persistent, rt);
}

bool ServiceRouter_Proxy::connectOverTransport(bool persistent, STPTransport* transport,
                                               RetryHandler* rt) {
    if (_proxyDisabled || !transport) return false;
    attachRouterTransport(transport, 0);
    return initializeRouterConnection(persistent, rt) ||
           fail_with_warning("Warning: Unable to initialize service router.\n");
}

bool ServiceRouter_Proxy::startupMe(bool persistent, RetryHandler* rt) {
    if (_proxyDisabled) return false;
    if (_connected) {
        return fail_with_error(
            "Instance of ServiceRouter_Proxy already started when startupMe called.\n");
    }
    _persistent = persistent;
    if (!launchRouter(rt, true)) return fail_with_warning("Unable to launch service router.\n");
    return initializeOrWarn(persistent, rt);
}

// On success, callers expect to be attached to the router that was started.
bool ServiceRouter_Proxy::launchRouter(RetryHandler* /*rt*/, bool /*privateRouter*/) {
    return fail_with_error("A non-IDE application attempts to launch svc_router");
}

// The file outlives its router, and any account may take a port that the router has left.
bool ServiceRouter_Proxy::openOwnRouterTransport(int32_t port) {
    if (!openRouterTransport(kLoopbackAddress, port, 0)) return false;
    const platform::PeerOwner owner = platform::peer_owner(getTransport()->getFD());
    if (owner == platform::PeerOwner::ThisUser) return true;
    if (owner == platform::PeerOwner::Unknown) {
        gen_warning(
            "Ignoring the service router on port %d, since this system does not tell which user "
            "its process belongs to.\n",
            port);
    } else {
        gen_warning(
            "Ignoring the service router on port %d, which is not a process of this user.\n", port);
    }
    getTransport()->disconnect();
    return false;
}

bool ServiceRouter_Proxy::openRouterTransport(const char* host, int32_t port, uint32_t traceId) {
    if (_proxyDisabled) return false;
    const auto transport = make_ref<STPTransport>();
    STPError error;
    transport->connect(host, port, &error);
    if (!error.failed()) attachRouterTransport(transport.get(), traceId);
    return !error.failed();
}

void ServiceRouter_Proxy::attachRouterTransport(STPTransport* transport, uint32_t traceId) {
    _routerListener = std::make_unique<STPSocketListener>(transport);
    setTransport(transport, kProxyRN, kRouterRN, traceId);
}

STPTransport* ServiceRouter_Proxy::getRouterTransport() {
    return !_proxyDisabled && ensureConnected(nullptr) ? getTransport() : nullptr;
}

bool ServiceRouter_Proxy::initializeOrWarn(bool persistent, RetryHandler* rt) {
    return initializeRouterConnection(persistent, rt) ||
           fail_with_warning("Unable to initialize service router.\n");
}

bool ServiceRouter_Proxy::initializeRouterConnection(bool persistent, RetryHandler* rt) {
    const Ref keepAlive(this);
    lendLog(*this);
    STPError error;
    negotiate(rt, &error);
    if (error.failed()) {
        return fail_with_warning(
            "Negotiation with ServiceRouter failed during initialization: %s.\n", error.text);
    }
    _connected = true;
    if (!awaitPluginId(rt) || !announceProgram(rt) || !announceServices(rt)) return false;

    if (_debugPluginName || _debugger || _debuggerOptions || _debugFormats.count() > 0) {
        sendDebugPlugin(_debugPluginName.get(), !_stopDebug, _debugger.get(),
                        _debuggerOptions.get(), _debugFormats, false, nullptr, nullptr);
    }
    // The router takes a program for persistent until it hears otherwise.
    return persistent || setPersistent(false, rt, nullptr);
}

bool ServiceRouter_Proxy::announceProgram(RetryHandler* rt) {
    if (GSwitch_IsOn(&gswitch::DelaySvcRouterEnvVarPassing)) {
        for (const auto& [name, value] : _pendingEnvironment) {
            send_SetEnvironmentVariable(name.c_str(), value.isNull() ? nullptr : value.c_str(),
                                        false, rt, nullptr);
        }
    }

    STPError error;
    if (_hasClientStartCookie) {
        sendStartPluginEvent(_clientStartCookie, true, "", false, rt, &error);
        if (error.failed()) {
            return fail_with_error("Unable to give the ServiceRouter the client start cookie.\n");
        }
    }
    // A router knows the directory of a program that it started itself.
    if (_launchedByRouter && !_hasClientStartCookie) return true;
    sendSetWorkingDir(gen_getcwd(), false, nullptr, &error);
    return !error.failed() ||
           fail_with_error("Unable to send our working directory to the ServiceRouter.\n");
}

bool ServiceRouter_Proxy::announceServices(RetryHandler* rt) {
    Texts names;
    const auto add = [&](ServiceFactory* factory) {
        names.data.push_back(gen_strdup(factory->getName()));
        _factoriesAwaitingRN.push_back(factory);
    };
    for (ServiceFactory* factory : ServiceFactoryList::instance().items()) add(factory);
    for (ServiceFactory* factory : std::exchange(_pendingFactories, {})) add(factory);
    if (names.count() == 0) return true;

    STPError error;
    sendRegisterServiceList(names, false, rt, &error);
    return !error.failed() || fail_with_error("Failed to send list of available services.\n");
}

bool ServiceRouter_Proxy::registerServiceFactory(ServiceFactory* factory, RetryHandler* rt) {
    if (_proxyDisabled) return false;
    _mustConnect = true;
    if (!_connected) {
        _pendingFactories.push_back(factory);
        return !_started || connectToRouter(rt);
    }

    Texts names;
    names.data.push_back(gen_strdup(factory->getName()));
    STPError error;
    sendRegisterServiceList(names, false, rt, &error);
    if (!error.failed()) _factoriesAwaitingRN.push_back(factory);
    return !error.failed();
}

// The router answers in the order in which the services were announced.
void ServiceRouter_Proxy::msg_RNBlockReservedEvent(const ServiceRouter_u32_array& rn_list) {
    for (const uint32_t number : rn_list.data) {
        const auto rn = static_cast<RN>(number);
        if (_factoriesAwaitingRN.empty()) {
            _spareRNs.push_back(rn);
            continue;
        }
        _factoriesByRN[rn] = _factoriesAwaitingRN.front();
        _factoriesAwaitingRN.pop_front();
        _rnsInUse.insert(rn);
    }
}

bool ServiceRouter_Proxy::setPersistent(bool persistent, RetryHandler* rt, STPError* err) {
    if (_proxyDisabled) return false;
    _persistent = persistent;
    if (!_connected) return true;
    STPError error;
    sendPersistentService(persistent, false, rt, &error);
    report_to(err, error);
    return !error.failed();
}

bool ServiceRouter_Proxy::awaitPluginId(RetryHandler* rt) {
    const Ref keepAlive(this);
    if (_pluginId == kNoPlugin) awaitReply(rt, [this] { return _pluginIdEvents > 0; });
    return _pluginId != kNoPlugin;
}

void ServiceRouter_Proxy::msg_PluginId(int32_t plugin_id) {
    ++_pluginIdEvents;
    _pluginId = plugin_id;
    STPTransport::setStampOrigin(static_cast<uint16_t>(plugin_id));
}

bool ServiceRouter_Proxy::getRouterLocation(const char** host, int32_t* port, RetryHandler* rt) {
    const Ref keepAlive(this);
    if (!_routerHost && !_proxyDisabled && ensureConnected(nullptr)) {
        const uint32_t before = _locationEvents;
        STPError error;
        send_RequestLocation(false, nullptr, &error);
        if (!error.failed()) awaitReply(rt, [&] { return _locationEvents != before; });
    }
    if (!_routerHost) return false;
    if (host) *host = _routerHost.get();
    if (port) *port = _routerPort;
    return true;
}

void ServiceRouter_Proxy::msg_LocationEvent(const char* hostname, int32_t port) {
    ++_locationEvents;
    if (_routerHost) return;
    _routerHost = gen_strdup(hostname);
    _routerPort = port;
}
