// A program's end of the ServiceRouter interface: a handler for each of the router's events, and
// a sender for each message to the router.
#pragma once

#include <cstdint>

#include "services/servicerouter_proxy/interface/servicerouter_call.h"
#include "services/servicerouter_proxy/interface/servicerouter_records.h"
#include "shared/stp_transport/stp_specclass.h"

class ServiceRouter_plugin_Impl : public STPSpecClass {
public:
    using Texts = ServiceRouter_string_array;

    RN getDefaultLocalRN() override { return kDefaultLocalRN; }
    RN getDefaultRemoteRN() override { return kDefaultRemoteRN; }
    // An event that is not in the table is only logged.
    void handleBinaryMessage(STPMessage& message, STPMessage* reply, int32_t index) override;

    // A handler takes the fields in the order of the format, and copies what it keeps. A field
    // that the event lacks is 0, null or empty.
    virtual void msg_RequestLogDump(const char* reason, bool trace, const char* trace_filename,
                                    const char* history_dir, uint64_t history_buf_size) = 0;
    virtual void msg_LocationEvent(const char* hostname, int32_t port) = 0;
    virtual void msg_PluginId(int32_t plugin_id) = 0;
    virtual void msg_ConnectionRequestedEvent(int32_t requesting_plugin_id,
                                              int32_t requesting_plugin_pid, RN serviceRN,
                                              RN remoteRN, const Texts& name_value_pairs,
                                              bool direct_connect, int32_t direct_connect_port,
                                              const char* direct_connect_addr) = 0;
    virtual void msg_ConnectionDroppedEvent(RN serviceRN, RN remoteRN) = 0;
    virtual void msg_ConnectionReplyEvent(const char* serviceName, RN localRN, bool wasFound,
                                          bool is_shared_object, bool wasAccepted, RN serviceRN,
                                          int32_t plugin_id, int32_t plugin_pid,
                                          const char* shared_object_name, uint32_t client_cookie,
                                          const char* error_msg) = 0;
    virtual void msg_PluginIdForServiceReplyEvent(uint32_t cookie, const char* service_name,
                                                  int32_t plugin_id, bool found) = 0;
    virtual void msg_RNBlockReservedEvent(const ServiceRouter_u32_array& rn_list) = 0;
    virtual void msg_PluginConnectedEvent(uint32_t cookie, int32_t pluginID,
                                          const char* errors) = 0;
    virtual void msg_ForwardedRequestValueOfNameOnPlugin(int32_t requesting_plugin_id,
                                                         int32_t my_plugin_id,
                                                         const char* name) = 0;
    virtual void msg_ValueOfNameOnPluginEvent(int32_t plugin_id, const char* name,
                                              const char* value) = 0;
    virtual void msg_StartPlugin(const Texts& args, uint32_t cookie, const char* working_dir,
                                 const Texts& envs) = 0;
    virtual void msg_StartLogging(bool log_full_message) = 0;
    virtual void msg_ShutdownNowEvent(const char* shutdown_message) = 0;

    // The senders, called like methods. The fields' names are in kRouterCalls.
    RouterCall<"ConnectionAcceptedEvent", RN, RN, bool> send_ConnectionAcceptedEvent{*this};
    RouterCall<"DebugPlugin", const char*, bool, const char*, const char*, Texts> send_DebugPlugin{
        *this};
    RouterCall<"DropServiceConnection", RN, RN> send_DropServiceConnection{*this};
    RouterCall<"DumpPluginLog", int32_t, const char*, bool, const char*, const char*, uint64_t>
        send_DumpPluginLog{*this};
    RouterCall<"GetConnectedPluginInfo", ConnectedPluginInfoList*> send_GetConnectedPluginInfo{
        *this};
    RouterCall<"GetEnvironmentVariable", const char*, HookText*> send_GetEnvironmentVariable{*this};
    RouterCall<"LogMessageEvent", const char*> send_LogMessageEvent{*this};
    RouterCall<"NumPersistentServices", int32_t*, int32_t*> send_NumPersistentServices{*this};
    RouterCall<"PersistentService", bool> send_PersistentService{*this};
    RouterCall<"RegisterServiceList", Texts> send_RegisterServiceList{*this};
    RouterCall<"ReleaseRN", RN> send_ReleaseRN{*this};
    RouterCall<"RequestLocation"> send_RequestLocation{*this};
    RouterCall<"RequestPluginConnect", const char*, int32_t, uint32_t> send_RequestPluginConnect{
        *this};
    RouterCall<"RequestPluginIdForService", uint32_t, const char*, FileNameField, bool>
        send_RequestPluginIdForService{*this};
    RouterCall<"RequestPluginLaunch", Texts, uint32_t, bool, FileNameField>
        send_RequestPluginLaunch{*this};
    RouterCall<"RequestServiceConnection", const char*, int32_t, Texts, FileNameField, bool,
               uint32_t, bool, bool, bool, int32_t>
        send_RequestServiceConnection{*this};
    RouterCall<"RequestServiceRouterDisconnect"> send_RequestServiceRouterDisconnect{*this};
    RouterCall<"RequestValueOfNameOnPlugin", int32_t, const char*> send_RequestValueOfNameOnPlugin{
        *this};
    RouterCall<"ReserveRNBlock", int32_t> send_ReserveRNBlock{*this};
    RouterCall<"SetEnvironmentVariable", const char*, const char*> send_SetEnvironmentVariable{
        *this};
    RouterCall<"SetWorkingDir", FileNameField> send_SetWorkingDir{*this};
    RouterCall<"ShutdownNow", const char*> send_ShutdownNow{*this};
    RouterCall<"StartPluginEvent", uint32_t, bool, const char*> send_StartPluginEvent{*this};
    RouterCall<"ValueOfNameOnPluginResponseEvent", int32_t, int32_t, const char*, const char*>
        send_ValueOfNameOnPluginResponseEvent{*this};

protected:
    ServiceRouter_plugin_Impl();

private:
    static constexpr RN kDefaultLocalRN = 1;
    static constexpr RN kDefaultRemoteRN = 2;
};
