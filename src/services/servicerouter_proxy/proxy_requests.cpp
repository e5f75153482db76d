// The proxy's small requests, and the senders that a subclass can replace.
#include "services/servicerouter_proxy/servicerouter_proxy.h"

#include "shared/gen_switch.h"

void ServiceRouter_Proxy::setEnvironmentVariable(const char* name, const char* value) {
    if (!_connected && GSwitch_IsOn(&gswitch::DelaySvcRouterEnvVarPassing)) {
        _pendingEnvironment[name] = value;
    } else {
        send_SetEnvironmentVariable(name, value, false, nullptr, nullptr);
    }
}

HookText ServiceRouter_Proxy::getEnvironmentVariable(const char* name) {
    HookText value;
    send_GetEnvironmentVariable(name, &value, nullptr, nullptr);
    return value;
}

bool ServiceRouter_Proxy::dumpPluginLog(int32_t plugin_id, const char* reason, bool trace,
                                        const char* trace_filename, const char* history_dir,
                                        uint64_t history_buf_size) {
    STPError error;
    send_DumpPluginLog(plugin_id, reason, trace, trace_filename, history_dir, history_buf_size,
                       true, nullptr, &error);
    return !error.failed();
}

bool ServiceRouter_Proxy::debugPlugin(const char* plugin_name, bool do_debug) {
    STPError error;
    sendDebugPlugin(plugin_name, do_debug, nullptr, nullptr, _debugFormats, false, nullptr, &error);
    return !error.failed();
}

void ServiceRouter_Proxy::sendDebugPlugin(const char* plugin_name, bool do_debug,
                                          const char* debugger, const char* debugger_opts,
                                          const Texts& debug_format, bool blocking,
                                          RetryHandler* rt, STPError* err) {
    send_DebugPlugin(plugin_name, do_debug, debugger, debugger_opts, debug_format, blocking, rt,
                     err);
}

void ServiceRouter_Proxy::sendRequestPluginConnect(const char* host, int32_t port, uint32_t cookie,
                                                   bool blocking, RetryHandler* rt, STPError* err) {
    send_RequestPluginConnect(host, port, cookie, blocking, rt, err);
}

void ServiceRouter_Proxy::sendRequestPluginIdForService(uint32_t cookie, const char* serviceName,
                                                        const char* working_dir,
                                                        bool startup_if_not_running, bool blocking,
                                                        RetryHandler* rt, STPError* err) {
    send_RequestPluginIdForService(cookie, serviceName, working_dir, startup_if_not_running,
                                   blocking, rt, err);
}

void ServiceRouter_Proxy::sendRequestServiceRouterDisconnect(bool blocking, RetryHandler* rt,
                                                             STPError* err) {
    send_RequestServiceRouterDisconnect(blocking, rt, err);
}

void ServiceRouter_Proxy::sendRequestServiceConnection(
    const char* serviceName, int32_t providingPluginID, const char* working_dir, bool local_only,
    uint32_t client_cookie, bool no_reuse, bool client_start, bool direct_connect,
    int32_t direct_connect_port, bool blocking, RetryHandler* rt, STPError* err) {
    Texts pairs;
    for (const auto& resolver : _nameValueResolvers) {
        if (!resolver->isPublished()) continue;
        pairs.data.push_back(gen_strdup(resolver->getName()));
        pairs.data.push_back(gen_strdup(resolver->resolve(resolver->getName())));
    }
    send_RequestServiceConnection(serviceName, providingPluginID, pairs, working_dir, local_only,
                                  client_cookie, no_reuse, client_start, direct_connect,
                                  direct_connect_port, blocking, rt, err);
}

void ServiceRouter_Proxy::sendDropServiceConnection(RN localRN, RN serviceRN, bool blocking,
                                                    RetryHandler* rt, STPError* err) {
    send_DropServiceConnection(localRN, serviceRN, blocking, rt, err);
}

void ServiceRouter_Proxy::sendConnectionAcceptedEvent(RN serviceRN, RN remoteRN, bool accept,
                                                      bool blocking, RetryHandler* rt,
                                                      STPError* err) {
    send_ConnectionAcceptedEvent(serviceRN, remoteRN, accept, blocking, rt, err);
}

void ServiceRouter_Proxy::sendStartPluginEvent(uint32_t cookie, bool success,
                                               const char* error_message, bool blocking,
                                               RetryHandler* rt, STPError* err) {
    send_StartPluginEvent(cookie, success, error_message, blocking, rt, err);
}

void ServiceRouter_Proxy::sendSetWorkingDir(const char* working_dir, bool blocking,
                                            RetryHandler* rt, STPError* err) {
    send_SetWorkingDir(working_dir, blocking, rt, err);
}

void ServiceRouter_Proxy::sendPersistentService(bool persistent, bool blocking, RetryHandler* rt,
                                                STPError* err) {
    send_PersistentService(persistent, blocking, rt, err);
}

void ServiceRouter_Proxy::sendNumPersistentServices(int32_t* num_persistent, int32_t* num_total,
                                                    RetryHandler* rt, STPError* err) {
    send_NumPersistentServices(num_persistent, num_total, rt, err);
}

void ServiceRouter_Proxy::sendReserveRNBlock(int32_t count, bool blocking, RetryHandler* rt,
                                             STPError* err) {
    send_ReserveRNBlock(count, blocking, rt, err);
}

void ServiceRouter_Proxy::sendReleaseRN(RN rn, bool blocking, RetryHandler* rt, STPError* err) {
    _rnsInUse.erase(rn);
    send_ReleaseRN(rn, blocking, rt, err);
}

void ServiceRouter_Proxy::sendRegisterServiceList(const Texts& name_list, bool blocking,
                                                  RetryHandler* rt, STPError* err) {
    send_RegisterServiceList(name_list, blocking, rt, err);
}

void ServiceRouter_Proxy::sendRequestValueOfNameOnPlugin(int32_t plugin_id, const char* name,
                                                         bool blocking, RetryHandler* rt,
                                                         STPError* err) {
    send_RequestValueOfNameOnPlugin(plugin_id, name, blocking, rt, err);
}

void ServiceRouter_Proxy::sendValueOfNameOnPluginResponseEvent(int32_t requesting_plugin_id,
                                                               int32_t plugin_id, const char* name,
                                                               const char* value) {
    send_ValueOfNameOnPluginResponseEvent(requesting_plugin_id, plugin_id, name, value, true,
                                          nullptr, nullptr);
}
