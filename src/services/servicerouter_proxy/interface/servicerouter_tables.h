// The messages and field names of the ServiceRouter interface, each sorted in byte order.
//
// A format lists a message's fields; those behind a bar come back in the reply.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "shared/stp_transport/stp_specclass.h"

// Every message has its position as its id, and is one-way unless its row says otherwise.
template <size_t Count>
constexpr auto numbered_messages(const STPMessageEntry (&rows)[Count]) {
    auto table = std::to_array(rows);
    for (int32_t id = 0; STPMessageEntry & row : table) {
        row.id = id++;
        if (!(row.flags & stp_flag::kRequest)) row.flags |= stp_flag::kOneWay;
    }
    return table;
}

template <size_t Count>
constexpr auto always_deliverable(std::array<STPMessageEntry, Count> table) {
    for (STPMessageEntry& row : table) row.flags |= stp_flag::kAlwaysDeliverable;
    return table;
}

// What the router tells a program, which may be in the middle of any wait.
inline constexpr auto kRouterEvents = always_deliverable(numbered_messages({
    {"ConnectionDroppedEvent", "serviceRN:%u4% remoteRN:%u4% "},
    {"ConnectionReplyEvent",
     "serviceName:%str% localRN:%u4% wasFound:%u1% is_shared_object:%u1% wasAccepted:%u1% "
     "serviceRN:%u4% plugin_id:%u4% plugin_pid:%u4% shared_object_name:%fn% client_cookie:%u4% "
     "error_msg:%str% "},
    {"ConnectionRequestedEvent",
     "requesting_plugin_id:%u4% requesting_plugin_pid:%u4% serviceRN:%u4% remoteRN:%u4% "
     "name_value_pairs:{count:%u4% data:*(count)[%str%] } direct_connect:%u1% "
     "direct_connect_port:%u4% direct_connect_addr:%str% "},
    {"ForwardedRequestValueOfNameOnPlugin",
     "requesting_plugin_id:%u4% my_plugin_id:%u4% name:%str% "},
    {"LocationEvent", "hostname:%str% port:%u4% "},
    {"PluginConnectedEvent", "cookie:%u4% pluginID:%u4% errors:%str% "},
    {"PluginId", "plugin_id:%u4% "},
    {"PluginIdForServiceReplyEvent", "cookie:%u4% service_name:%str% plugin_id:%u4% found:%u1% "},
    {"RNBlockReservedEvent", "rn_list:{count:%u4% data:%dar%(count, %u4%) } "},
    {"RequestLogDump",
     "reason:%str% trace:%u1% trace_filename:%str% history_dir:%str% history_buf_size:%u8% "},
    {"ShutdownNowEvent", "shutdown_message:%str% "},
    {"StartLogging", "log_full_message:%u1% "},
    {"StartPlugin",
     "args:{count:%u4% data:*(count)[%str%] } cookie:%u4% working_dir:%fn% envs:{count:%u4% "
     "data:*(count)[%str%] } "},
    {"ValueOfNameOnPluginEvent", "plugin_id:%u4% name:%str% value:%str% "},
}));

// What a program tells and asks the router.
inline constexpr auto kRouterCalls = numbered_messages({
    {"ConnectionAcceptedEvent", "serviceRN:%u4% remoteRN:%u4% accept:%u1% "},
    {"DebugPlugin",
     "plugin_name:%str% do_debug:%u1% debugger:%str% debugger_opts:%str% debug_format:{count:%u4% "
     "data:*(count)[%str%] } "},
    {"DropServiceConnection", "localRN:%u4% serviceRN:%u4% "},
    {"DumpPluginLog",
     "plugin_id:%u4% reason:%str% trace:%u1% trace_filename:%str% history_dir:%str% "
     "history_buf_size:%u8% ",
     kNoMessageId, stp_flag::kAlwaysDeliverable},
    {"GetConnectedPluginInfo",
     "| plugin_info:{count:%u4% data:*(count)[{_persistent:%u1% _exec:%str% _pid:%u4% "
     "_pluginID:%u4% _onSameHostAsCaller:%u1% }] } ",
     kNoMessageId, stp_flag::kRequest},
    {"GetEnvironmentVariable", "variable:%str% | value:%str% ", kNoMessageId,
     stp_flag::kRequest | stp_flag::kAlwaysDeliverable},
    {"LogMessageEvent", "message:%str% "},
    {"NumPersistentServices", "| num_persistent:%u4% num_total:%u4% ", kNoMessageId,
     stp_flag::kRequest},
    {"PersistentService", "persistent:%u1% "},
    {"RegisterServiceList", "name_list:{count:%u4% data:*(count)[%str%] } "},
    {"ReleaseRN", "rn:%u4% "},
    {"RequestLocation", ""},
    {"RequestPluginConnect", "host:%str% port:%u4% cookie:%u4% "},
    {"RequestPluginIdForService",
     "cookie:%u4% serviceName:%str% working_dir:%fn% startup_if_not_running:%u1% "},
    {"RequestPluginLaunch",
     "argv:{count:%u4% data:*(count)[%str%] } cookie:%u4% client_start:%u1% working_dir:%fn% "},
    {"RequestServiceConnection",
     "serviceName:%str% providingPluginID:%u4% name_value_pairs:{count:%u4% data:*(count)[%str%] } "
     "working_dir:%fn% local_only:%u1% client_cookie:%u4% no_reuse:%u1% client_start:%u1% "
     "direct_connect:%u1% direct_connect_port:%u4% "},
    {"RequestServiceRouterDisconnect", ""},
    {"RequestValueOfNameOnPlugin", "plugin_id:%u4% name:%str% "},
    {"ReserveRNBlock", "count:%u4% "},
    {"SetEnvironmentVariable", "variable:%str% value:%str% "},
    {"SetWorkingDir", "working_dir:%fn% "},
    {"ShutdownNow", "shutdown_message:%str% "},
    {"StartPluginEvent", "cookie:%u4% success:%u1% error_message:%str% "},
    {"ValueOfNameOnPluginResponseEvent",
     "requesting_plugin_id:%u4% plugin_id:%u4% name:%str% value:%str% "},
});

// clang-format off
inline constexpr const char* kRouterFieldNames[] = {
    "_exec", "_onSameHostAsCaller", "_persistent", "_pid", "_pluginID", "accept", "args", "argv",
    "client_cookie", "client_start", "cookie", "count", "data", "debug_format", "debugger",
    "debugger_opts", "direct_connect", "direct_connect_addr", "direct_connect_port", "do_debug",
    "envs", "error_message", "error_msg", "errors", "found", "history_buf_size", "history_dir",
    "host", "hostname", "is_shared_object", "localRN", "local_only", "log_full_message", "message",
    "my_plugin_id", "name", "name_list", "name_value_pairs", "no_reuse", "num_persistent",
    "num_total", "persistent", "pluginID", "plugin_id", "plugin_info", "plugin_name", "plugin_pid",
    "port", "providingPluginID", "reason", "remoteRN", "requesting_plugin_id",
    "requesting_plugin_pid", "rn", "rn_list", "serviceName", "serviceRN", "service_name",
    "shared_object_name", "shutdown_message", "startup_if_not_running", "success", "trace",
    "trace_filename", "value", "variable", "wasAccepted", "wasFound", "working_dir",
};
// clang-format on

// The tag under which this side writes a field.
constexpr int32_t router_tag(std::string_view name) {
    return static_cast<int32_t>(
        std::lower_bound(std::begin(kRouterFieldNames), std::end(kRouterFieldNames), name) -
        kRouterFieldNames);
}
