// A program's client of the service router, the process through which the programs of the tool set
// find and connect each other's services. In a library that a debugger hosts, the global proxy
// exists but stays idle.
//
// Everything runs on one thread. An operation that needs the router's answer waits for it, and
// the router's other events are handled inside that wait. `rt` controls the wait; null means
// without a time limit. A wait also ends when the router goes away.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "platform/process.h"
#include "services/host/service_factory.h"
#include "services/servicerouter_proxy/interface/servicerouter_plugin.h"
#include "services/servicerouter_proxy/name_value_resolver.h"
#include "services/servicerouter_proxy/proxy_listeners.h"
#include "services/servicerouter_proxy/router_options.h"
#include "services/servicerouter_proxy/service_connection.h"
#include "shared/indgen/file_open.h"
#include "shared/libcxxutil/ut_list.h"

class Negotiator;
class UTCommand;

// The router's answers, as they are kept until their waiter takes them.

struct ConnectionReplyRecord {
    HookText serviceName;
    RN localRN = 0;
    bool wasFound = false;
    bool is_shared_object = false;
    bool wasAccepted = false;
    RN serviceRN = 0;
    int32_t plugin_id = kNoPlugin;
    int32_t plugin_pid = 0;
    HookText shared_object_name;
    uint32_t client_cookie = 0;
    HookText error_msg;
    bool dropped = false;  // by the server, before the waiter came to this reply
};

struct PluginConnectedResult {
    int32_t pluginID = kNoPlugin;
    HookText errors;
};

struct PluginIdForServiceReply {
    HookText service_name;
    int32_t plugin_id = kNoPlugin;
    bool found = false;
};

// A place for a product's own trace. This product has none.
int32_t dumpTrace(const char* reason, const char* trace_filename);

class ServiceRouter_Proxy : public ServiceRouter_plugin_Impl, protected RouterOptions {
public:
    // Contacts nothing.
    ServiceRouter_Proxy();

    // ---- The global proxy, the log and the state (servicerouter_proxy.cpp)

    // Null before the first factory or createGlobalProxy, and after destroyGlobalProxy.
    static ServiceRouter_Proxy* getGlobalProxy() { return _globalProxy; }
    static ServiceRouter_Proxy& ensureGlobalProxy();
    // The first call configures the global proxy, takes the router's options out of argv, and
    // connects if it must: when told to, when a router started the program, or to offer services.
    static bool createGlobalProxy(bool persistent, int* argc, char** argv, const char* qualifier,
                                  bool privateRouter, RetryHandler* rt, bool mustConnect,
                                  bool mayLaunchRouter);
    // Places for a product's own steps. This product has none.
    static void onLaunchedByRouter() {}
    static void onGlobalProxyCreated() {}

    STPLog* getLog() const { return _log.get(); }
    // The service connections use the log for as long as the proxy has a record of them.
    void setLog(std::unique_ptr<STPLog> log);

    int32_t getPluginId() const { return _pluginId; }
    bool isPersistent() const { return _persistent; }
    bool isLaunchedByRouter() const { return !_proxyDisabled && _launchedByRouter; }
    // Also true while the proxy has not connected yet.
    bool isUsable() const;
    bool isTransportAlive() const { return getTransport() && !getTransport()->isDead(); }
    const char* getZone() const { return _zone.get(); }
    const char* getSrDir() const { return _routerDir.get(); }
    // Those that still negotiate count too.
    size_t getNumServiceConnections() const;
    bool hasServedConnection() const { return !_proxyDisabled && _servedConnection; }
    uint32_t getNumAcceptedConnections() const;

    // ---- Options (router_options.cpp)

    static bool hasConnectOption(int argc, const char* const* argv);
    static bool isRouterOption(int argc, const char* const* argv, int i, int* words);
    // Applies the router's options and takes them out of argv.
    void parseOptions(int* argc, char** argv);
    // Warns of options that mean nothing without another one.
    bool checkOptions() const;
    void startSelfDebugger() const;
    void setWaitForRouterExit(bool wait) { _waitForRouterExit = wait; }
    static void setReportAbnormalShutdown(bool report) { _reportAbnormalShutdown = report; }
    // How long a proxy that waits for the processes it started gives each of them before it
    // reports and terminates it: kDefaultExitWaitMs unless the program sets another time.
    static constexpr int32_t kDefaultExitWaitMs = 30000;
    static void setExitWaitMs(int32_t milliseconds) { _exitWaitMs = milliseconds; }

    // ---- Reaching the router and offering services (proxy_connect.cpp)

    bool ensureConnected(RetryHandler* rt) { return _connected || connectToRouter(rt); }
    // To the router that started the program, or else to the one that the location file names.
    bool connectToRouter(RetryHandler* rt);
    bool connectToSpecifiedRouter(bool persistent, const char* host, int32_t port,
                                  RetryHandler* rt);
    bool connectOverTransport(bool persistent, STPTransport* transport, RetryHandler* rt);
    // Both fail: only the IDE may start a router.
    bool startupMe(bool persistent, RetryHandler* rt);
    bool launchRouter(RetryHandler* rt, bool privateRouter);
    bool openRouterTransport(const char* host, int32_t port, uint32_t traceId);
    bool initializeRouterConnection(bool persistent, RetryHandler* rt);
    // Connects if need be; null when that fails.
    STPTransport* getRouterTransport();
    bool awaitPluginId(RetryHandler* rt);
    // The host's name stays the proxy's.
    bool getRouterLocation(const char** host, int32_t* port, RetryHandler* rt);
    // The factory must stay for as long as the proxy serves requests.
    bool registerServiceFactory(ServiceFactory* factory, RetryHandler* rt);
    bool setPersistent(bool persistent, RetryHandler* rt, STPError* err);

    // ---- Asking for a service (proxy_client.cpp)

    // Attaches `conn` to the service and negotiates it. A direct connection bypasses the router,
    // unless the server does not come; it needs an `rt` that runs the global event loop. The out
    // parameters may be null.
    bool requestServiceConnection(const char* serviceName, STPSpecClass* conn, bool* wasFound,
                                  bool* wasAccepted, RetryHandler* rt, const char* working_dir,
                                  bool local_only, bool no_reuse, bool client_start, bool direct,
                                  HookText* errorText);
    bool connectToServiceOnPlugin(const char* serviceName, STPSpecClass* conn,
                                  int32_t providingPluginId, RetryHandler* rt, bool direct,
                                  HookText* errorText);
    bool awaitConnectionReply(const char* serviceName, STPSpecClass* conn, bool* wasFound,
                              bool* wasAccepted, uint32_t cookie, RetryHandler* rt,
                              std::unique_ptr<DirectConnectWait> direct, HookText* errorText);
    uint32_t nextClientCookie() { return _nextClientCookie++; }

    // ---- The records of connections, and their end (proxy_connections.cpp)

    using RecordPtr = std::unique_ptr<ServiceConnectionRecord>;

    void addServiceConnection(STPSpecClass* conn, bool sharedObject, int32_t pluginId,
                              bool accepted,
                              std::unique_ptr<SharedObjectConnection> sharedObjectConnection,
                              DirectListenerPtr direct);
    void addServiceConnectionRecord(RecordPtr record);
    void removeServiceConnection(STPSpecClass* conn);
    void addNegotiatingConnection(STPSpecClass* conn, int32_t pluginId, bool accepted,
                                  DirectListenerPtr direct);
    RecordPtr takeNegotiatingConnection(STPSpecClass* conn);
    void removeNegotiatingConnection(STPSpecClass* conn) { takeNegotiatingConnection(conn); }

    bool isOutgoingConnection(const STPSpecClass* conn) const;
    STPSpecClass* findConnectionByPluginId(int32_t pluginId) const;
    int32_t getPluginIdOfConnection(const STPSpecClass* conn) const;

    // False for a connection that is in the middle of a call, unless forced.
    bool dropServiceConnection(STPSpecClass* conn, RetryHandler* rt, bool force);
    // For a record that has left its list, and whose end the router knows of.
    void closeServiceConnection(RecordPtr record, bool outgoing);
    void notifyConnectionDied(STPSpecClass* conn);

    // ---- Questions about plugins (proxy_plugins.cpp)

    // These give a plugin id, or kNoPlugin. `found` and `errors` may be null.
    int32_t getPluginIdForService(const char* serviceName, const char* working_dir,
                                  RetryHandler* rt, bool startup_if_not_running, bool* found);
    int32_t launchPlugin(const char* const* argv, int argc, RetryHandler* rt, bool client_start,
                         HookText* errors, const char* working_dir);
    int32_t launchPluginCommand(const char* commandLine, RetryHandler* rt, bool client_start,
                                HookText* errors);
    int32_t connectPlugin(const char* host, int32_t port, RetryHandler* rt, HookText* errors);
    int32_t awaitPluginConnected(uint32_t cookie, RetryHandler* rt, HookText* errors);
    std::optional<PluginIdForServiceReply> awaitPluginIdForServiceReply(uint32_t cookie,
                                                                        RetryHandler* rt);

    // These two do not connect first. The count is -1 on failure.
    bool getConnectedPluginInfo(RetryHandler* rt, ConnectedPluginInfoList* list);
    int32_t getNumPersistentServices(RetryHandler* rt, int32_t* numTotal);
    // Both ask the global proxy. The first is true once at most one persistent plugin is left, or
    // no router. The second is true when it has listed further ones on standard error.
    static bool waitForPersistentServices(RetryHandler* rt, int32_t milliseconds);
    static bool reportPersistentServices(RetryHandler* rt);

    // ---- Plugins started for the router (proxy_children.cpp)

    // The children's identities, which are valid until they are forgotten.
    UTList<uint32_t> getLaunchedPluginPids() const;
    // The child keeps running.
    bool forgetLaunchedPlugin(uint32_t childId);

    // ---- Published names and paths (proxy_names.cpp)

    // Of two resolvers with one name, the later one answers.
    void addNameValueResolver(std::unique_ptr<NameValueResolver> resolver);
    int32_t countPublishedResolvers() const;
    // These two ask only once. Their text is valid until the plugin sends another value.
    const char* getValueOfNameOnPlugin(int32_t pluginId, const char* name, RetryHandler* rt);
    const char* getCwdOfPlugin(int32_t pluginId, RetryHandler* rt);
    HookText awaitValueOfNameOnPlugin(int32_t pluginId, const char* name, RetryHandler* rt);
    // The path as that plugin means it; as this program would, when the plugin does not tell.
    HookText resolvePathForPlugin(int32_t pluginId, const char* path, RetryHandler* rt);
    // Unchanged when the other end is no plugin.
    HookText resolvePathForConnection(STPSpecClass* connection, const char* path, RetryHandler* rt);

    // ---- Small requests, and senders that a subclass can replace (proxy_requests.cpp)

    // In the router's environment. A setting made before the connection waits for it.
    void setEnvironmentVariable(const char* name, const char* value);
    HookText getEnvironmentVariable(const char* name);
    bool dumpPluginLog(int32_t plugin_id, const char* reason, bool trace,
                       const char* trace_filename, const char* history_dir,
                       uint64_t history_buf_size);
    bool debugPlugin(const char* plugin_name, bool do_debug);

    virtual void sendDebugPlugin(const char* plugin_name, bool do_debug, const char* debugger,
                                 const char* debugger_opts, const Texts& debug_format,
                                 bool blocking, RetryHandler* rt, STPError* err);
    virtual void sendRequestPluginConnect(const char* host, int32_t port, uint32_t cookie,
                                          bool blocking, RetryHandler* rt, STPError* err);
    virtual void sendRequestPluginIdForService(uint32_t cookie, const char* serviceName,
                                               const char* working_dir, bool startup_if_not_running,
                                               bool blocking, RetryHandler* rt, STPError* err);
    virtual void sendRequestServiceRouterDisconnect(bool blocking, RetryHandler* rt, STPError* err);
    // Adds the published names and their values.
    virtual void sendRequestServiceConnection(const char* serviceName, int32_t providingPluginID,
                                              const char* working_dir, bool local_only,
                                              uint32_t client_cookie, bool no_reuse,
                                              bool client_start, bool direct_connect,
                                              int32_t direct_connect_port, bool blocking,
                                              RetryHandler* rt, STPError* err);
    virtual void sendDropServiceConnection(RN localRN, RN serviceRN, bool blocking,
                                           RetryHandler* rt, STPError* err);
    virtual void sendConnectionAcceptedEvent(RN serviceRN, RN remoteRN, bool accept, bool blocking,
                                             RetryHandler* rt, STPError* err);
    virtual void sendStartPluginEvent(uint32_t cookie, bool success, const char* error_message,
                                      bool blocking, RetryHandler* rt, STPError* err);
    virtual void sendSetWorkingDir(const char* working_dir, bool blocking, RetryHandler* rt,
                                   STPError* err);
    virtual void sendPersistentService(bool persistent, bool blocking, RetryHandler* rt,
                                       STPError* err);
    virtual void sendNumPersistentServices(int32_t* num_persistent, int32_t* num_total,
                                           RetryHandler* rt, STPError* err);
    virtual void sendReserveRNBlock(int32_t count, bool blocking, RetryHandler* rt, STPError* err);
    virtual void sendReleaseRN(RN rn, bool blocking, RetryHandler* rt, STPError* err);
    virtual void sendRegisterServiceList(const Texts& name_list, bool blocking, RetryHandler* rt,
                                         STPError* err);
    virtual void sendRequestValueOfNameOnPlugin(int32_t plugin_id, const char* name, bool blocking,
                                                RetryHandler* rt, STPError* err);
    virtual void sendValueOfNameOnPluginResponseEvent(int32_t requesting_plugin_id,
                                                      int32_t plugin_id, const char* name,
                                                      const char* value);

    // ---- The end (proxy_shutdown.cpp)

    // With `waitForExit`, a plugin that this program started gets 30 seconds to end and is then
    // terminated.
    static void destroyGlobalProxy(bool waitForExit);
    // Without a word to listeners or router.
    static void releaseGlobalProxy();
    // Tells the shutdown listeners, and asks the router to close the connection.
    void requestDisconnect(RetryHandler* rt);
    void notifyShutdownListeners();
    bool shutdownRouter(const char* message);
    // Lists on standard error the plugins that keep a router from ending.
    static void reportRouterExitTimeout(platform::Child processHandle, const char* name);

    void addConnectionDiedListener(ConnectionDiedListener* listener);
    bool removeConnectionDiedListener(ConnectionDiedListener* listener);
    void addShutdownListener(SRProxyShutdownListener* listener);
    bool removeShutdownListener(SRProxyShutdownListener* listener);

    // ---- The router's events, each in the file of its topic

    void msg_RequestLogDump(const char* reason, bool trace, const char* trace_filename,
                            const char* history_dir, uint64_t history_buf_size) override;
    void msg_LocationEvent(const char* hostname, int32_t port) override;
    void msg_PluginId(int32_t plugin_id) override;
    void msg_ConnectionRequestedEvent(int32_t requesting_plugin_id, int32_t requesting_plugin_pid,
                                      RN serviceRN, RN remoteRN, const Texts& name_value_pairs,
                                      bool direct_connect, int32_t direct_connect_port,
                                      const char* direct_connect_addr) override;
    void msg_ConnectionDroppedEvent(RN serviceRN, RN remoteRN) override;
    void msg_ConnectionReplyEvent(const char* serviceName, RN localRN, bool wasFound,
                                  bool is_shared_object, bool wasAccepted, RN serviceRN,
                                  int32_t plugin_id, int32_t plugin_pid,
                                  const char* shared_object_name, uint32_t client_cookie,
                                  const char* error_msg) override;
    void msg_PluginIdForServiceReplyEvent(uint32_t cookie, const char* service_name,
                                          int32_t plugin_id, bool found) override;
    void msg_RNBlockReservedEvent(const ServiceRouter_u32_array& rn_list) override;
    void msg_PluginConnectedEvent(uint32_t cookie, int32_t pluginID, const char* errors) override;
    void msg_ForwardedRequestValueOfNameOnPlugin(int32_t requesting_plugin_id, int32_t my_plugin_id,
                                                 const char* name) override;
    void msg_ValueOfNameOnPluginEvent(int32_t plugin_id, const char* name,
                                      const char* value) override;
    void msg_StartPlugin(const Texts& args, uint32_t cookie, const char* working_dir,
                         const Texts& envs) override;
    void msg_StartLogging(bool log_full_message) override;
    void msg_ShutdownNowEvent(const char* shutdown_message) override;

protected:
    ~ServiceRouter_Proxy() override;

    // Makes the operations that would reach a router fail at once.
    static inline constinit bool _proxyDisabled = false;

private:
    friend class Negotiator;
    using Records = std::list<RecordPtr>;
    class RouterFileGuard;
    struct ServiceRequest;

    static constexpr const char* kLoopbackAddress = "127.0.0.1";
    static constexpr const char* kRouterProgram = "svc_router";

    // Serves the router connection until `arrived` holds. False when the wait ends otherwise,
    // which it also does when the transport `other` dies.
    bool awaitReply(RetryHandler* rt, const std::function<bool()>& arrived,
                    const STPTransport* other = nullptr);
    // The entry, taken out of the map, once it is there.
    template <class Map>
    auto awaitEntry(Map& map, const typename Map::key_type& key, RetryHandler* rt) {
        const Ref keepAlive(this);
        std::optional<typename Map::mapped_type> entry;
        if (awaitReply(rt, [&] { return map.contains(key); })) {
            entry = std::move(map.extract(key).mapped());
        }
        return entry;
    }

    void openLog(const char* name);
    void lendLog(STPSpecClass& conn);
    void withdrawLog(STPSpecClass& conn);

    void attachRouterTransport(STPTransport* transport, uint32_t traceId);
    bool initializeOrWarn(bool persistent, RetryHandler* rt);
    bool connectToSharedRouter(RetryHandler* rt, RouterFileGuard& file);
    // On 127.0.0.1, and only to a router of this user.
    bool openOwnRouterTransport(int32_t port);
    bool replaceSharedRouter(RetryHandler* rt, RouterFileGuard& file);
    bool announceProgram(RetryHandler* rt);
    bool announceServices(RetryHandler* rt);

    bool requestConnection(const ServiceRequest& request, STPSpecClass* conn, bool* wasFound,
                           bool* wasAccepted, RetryHandler* rt, HookText* errorText);
    const char* whyNoReply() const;
    bool runsElsewhere(int32_t pluginId, RetryHandler* rt);
    bool attachSharedObject(STPSpecClass& conn, const ConnectionReplyRecord& reply);
    bool attachAcceptedConnection(STPSpecClass& conn, const ConnectionReplyRecord& reply,
                                  RetryHandler* rt, std::unique_ptr<DirectConnectWait> direct);
    bool abandonRequestedConnection(const ConnectionReplyRecord& reply, bool rnTaken);

    const ServiceConnectionRecord* findRecord(
        const std::function<bool(const ServiceConnectionRecord&)>& matches) const;
    const ServiceConnectionRecord* recordOf(const STPSpecClass* conn) const;
    RecordPtr takeRecord(Records& records, const STPSpecClass* conn);
    void establish(const STPSpecClass* conn);
    void keepUntilRequesterHangsUp(DirectListenerPtr refused);
    void abandonAcceptedConnection(STPSpecClass& conn);
    void finishAcceptedConnection(STPSpecClass& conn, ServiceFactory& factory);

    void closeConnections();
    void waitForChildren();

    static inline constinit ServiceRouter_Proxy* _globalProxy = nullptr;
    // Process-wide, so that two proxies never take each other's answers.
    static inline constinit uint32_t _nextGlobalCookie = 0;
    static inline constinit bool _reportAbnormalShutdown = false;
    static inline constinit int32_t _exitWaitMs = kDefaultExitWaitMs;

    int32_t _pluginId = kNoPlugin;
    bool _connected = false;  // has negotiated with a router; never cleared
    bool _connecting = false;
    bool _persistent = false;
    bool _mustConnect = false;
    bool _globalSetupDone = false;
    bool _started = false;  // from here on, a new factory makes the proxy connect
    bool _mayLaunchRouter = true;
    bool _waitForRouterExit = false;
    bool _normalShutdown = false;
    bool _servedConnection = false;
    HookText _locationQualifier;
    std::unique_ptr<STPSocketListener> _routerListener;
    std::map<UTString, UTString> _pendingEnvironment;

    OwnedStream _logFile;
    std::unique_ptr<STPLog> _log;
    bool _routerUsesLog = false;  // the router connection writes into _log

    // A factory is pending until the router has been told of it, and then waits for its RN.
    std::vector<ServiceFactory*> _pendingFactories;
    std::deque<ServiceFactory*> _factoriesAwaitingRN;
    std::map<RN, ServiceFactory*> _factoriesByRN;
    std::set<RN> _rnsInUse;
    std::vector<RN> _spareRNs;

    uint32_t _nextClientCookie = 0;
    std::unique_ptr<Negotiator> _negotiator;
    Records _serviceConnections;
    Records _negotiatingConnections;
    std::vector<DirectListenerPtr> _refusedDirectConnections;
    std::vector<ConnectionDiedListener*> _connectionDiedListeners;
    std::vector<SRProxyShutdownListener*> _shutdownListeners;

    std::vector<std::unique_ptr<NameValueResolver>> _nameValueResolvers;
    std::map<PluginNameKey, HookText> _nameValueCache;

    // An answer that comes after its waiter has given up stays here.
    std::list<ConnectionReplyRecord> _connectionReplies;
    std::map<uint32_t, PluginConnectedResult> _pluginConnectedResults;
    std::map<uint32_t, PluginIdForServiceReply> _pluginIdForServiceReplies;
    std::map<PluginNameKey, HookText> _nameValueReplies;
    // These let an answer without a usable value end its wait too.
    uint32_t _pluginIdEvents = 0;
    uint32_t _locationEvents = 0;

    std::unique_ptr<UTCommand> _routerProcess;
    std::vector<std::unique_ptr<UTCommand>> _launchedPlugins;
    std::map<platform::Child, UTString> _launchedPluginNames;
};
