// The proxy's beginning, its log, and the wait that all of its questions share.
#include "services/servicerouter_proxy/servicerouter_proxy.h"

#include <algorithm>
#include <string>
#include <utility>

#include "platform/directory.h"
#include "services/servicerouter_proxy/forwarding_log.h"
#include "services/servicerouter_proxy/negotiator.h"
#include "shared/indgensys/host.h"
#include "shared/libcxxutil/ut_system/command.h"

// This runs while a host loads the library. gen_getcwd would keep its answer for good, and would
// end the process if it had none.
ServiceRouter_Proxy::ServiceRouter_Proxy() : _negotiator(std::make_unique<Negotiator>(this)) {
    const std::optional<std::string> directory = platform::current_directory();
    addNameValueResolver(std::make_unique<NameValueResolver>(
        kWorkingDirectoryName, directory ? directory->c_str() : gen_getappdatadir(), true));
}

ServiceRouter_Proxy& ServiceRouter_Proxy::ensureGlobalProxy() {
    if (!_globalProxy) _globalProxy = new ServiceRouter_Proxy;
    return *_globalProxy;
}

bool ServiceRouter_Proxy::createGlobalProxy(bool persistent, int* argc, char** argv,
                                            const char* qualifier, bool privateRouter,
                                            RetryHandler* rt, bool mustConnect,
                                            bool mayLaunchRouter) {
    const Ref proxy(&ensureGlobalProxy());
    if (_proxyDisabled) return false;
    if (std::exchange(proxy->_globalSetupDone, true)) return true;

    proxy->_persistent = persistent;
    proxy->_privateRouter = privateRouter;
    proxy->_mayLaunchRouter = mayLaunchRouter;
    proxy->parseOptions(argc, argv);
    if (proxy->_launchedByRouter) onLaunchedByRouter();
    onGlobalProxyCreated();
    proxy->logLine(proxy->getLog(), "Created global ServiceRouter_Proxy.\n");
    proxy->startSelfDebugger();
    proxy->_locationQualifier = gen_strdup(qualifier);

    proxy->_mustConnect = mustConnect || proxy->_launchedByRouter ||
                          ServiceFactoryList::instance().count() > 0 ||
                          !proxy->_pendingFactories.empty();
    const bool result = !proxy->_mustConnect || proxy->connectToRouter(rt);
    proxy->_started = true;
    return result;
}

bool ServiceRouter_Proxy::isUsable() const {
    return !_proxyDisabled && (!_connected || (isTransportAlive() && !isDown()));
}

size_t ServiceRouter_Proxy::getNumServiceConnections() const {
    return _serviceConnections.size() + _negotiatingConnections.size();
}

uint32_t ServiceRouter_Proxy::getNumAcceptedConnections() const {
    return static_cast<uint32_t>(
        std::ranges::count_if(_serviceConnections, &ServiceConnectionRecord::isAccepted));
}

void ServiceRouter_Proxy::setLog(std::unique_ptr<STPLog> log) {
    const bool loggedRouterConnection = _routerUsesLog;
    const auto forEachConnection = [this](auto action) {
        for (const Records* records : {&_negotiatingConnections, &_serviceConnections}) {
            for (const RecordPtr& record : *records) (this->*action)(*record->getConnection());
        }
    };
    forEachConnection(&ServiceRouter_Proxy::withdrawLog);
    withdrawLog(*this);
    _log = std::move(log);
    forEachConnection(&ServiceRouter_Proxy::lendLog);
    if (loggedRouterConnection) lendLog(*this);
}

void ServiceRouter_Proxy::lendLog(STPSpecClass& conn) {
    const bool wouldFeedItself = &conn == this && dynamic_cast<ForwardingSTPLog*>(getLog());
    if (!_log || wouldFeedItself) return;
    conn.setLog(getLog());
    if (&conn == this) _routerUsesLog = true;
}

// Every recorded connection has been lent the log, so it is taken back without looking: a log
// whose lines nobody receives does not show through sendLog().
void ServiceRouter_Proxy::withdrawLog(STPSpecClass& conn) {
    if (!_log) return;
    if (&conn == this && !std::exchange(_routerUsesLog, false)) return;
    conn.setLog(nullptr);
}

// Only the connections made from now on are forwarded.
void ServiceRouter_Proxy::msg_StartLogging(bool log_full_message) {
    setLog(nullptr);
    _log = std::make_unique<ForwardingSTPLog>(this);
    _log->setGrowable(log_full_message);
}

int32_t dumpTrace(const char* /*reason*/, const char* /*trace_filename*/) {
    return 0;
}

void ServiceRouter_Proxy::msg_RequestLogDump(const char* reason, bool trace,
                                             const char* trace_filename,
                                             const char* /*history_dir*/,
                                             uint64_t /*history_buf_size*/) {
    if (trace) dumpTrace(reason, trace_filename);
}

bool ServiceRouter_Proxy::awaitReply(RetryHandler* rt, const std::function<bool()>& arrived,
                                     const STPTransport* other) {
    const STPMessageDepthGuard depth(true);
    STP_RetryCondition condition(this);
    if (!rt) rt = getRetryHandler();
    const RetryLoop loop(rt, &condition);

    for (bool first = true; !arrived(); first = false) {
        if (!isTransportAlive() || isDown() || (other && other->isDead())) return false;
        if (!first && !loop.mayGoOn()) return false;
        getTransport()->waitOnce(rt);
    }
    return true;
}
