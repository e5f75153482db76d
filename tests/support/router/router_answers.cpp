// What the router does for each of a plugin's messages.
#include "support/router/router.h"

#include <algorithm>

#include "support/host/fields.h"

namespace test {
namespace {

// Stands in for the process id, which the router has no way to know.
uint32_t pid_of(int32_t plugin) {
    return 1000 + plugin;
}

// Keeps null apart from an empty text when a field is passed on. The pointer lives only as long as
// the field.
const char* text_of(const Field& field) {
    return field.null ? nullptr : field.text.c_str();
}

}  // namespace

// One rising count serves services and requesters alike, so an RN is never used twice. Entries are
// not removed from owners_, so a number can be looked up even after its plugin has left.
uint32_t Router::newRN(int32_t owner) {
    owners_[nextRN_] = owner;
    return nextRN_++;
}

void Router::answer(const Message& message) {
    const Field& in = message.fields;
    const int32_t from = message.plugin;
    if (in.name == "RegisterServiceList") {
        std::vector<uint32_t> numbers;
        for (const std::string& name : in["name_list"].texts()) {
            // The numbers go back in the order of the names, which is how the plugin can match
            // them. A name registered again gets a new number that replaces the old one.
            numbers.push_back(services_[name] = newRN(from));
        }
        send(from, "RNBlockReservedEvent", Tagged().numbers("rn_list", numbers));
    } else if (in.name == "RequestServiceConnection") {
        requestConnection(message);
    } else if (in.name == "ConnectionAcceptedEvent") {
        const uint32_t rn = in["remoteRN"].number;
        const bool accepted = in["accept"].number != 0;
        // The requester may have left or dropped the connection before the service accepted, and
        // then nobody waits for the answer.
        if (!connections_.contains(rn)) return;
        // The stored request supplies the requester's cookie. A refusal still says that the
        // service was found, unlike the answer for an unknown name.
        answerRequester(connections_.at(rn).request,
                        Tagged()
                            .num("localRN", rn)
                            .flag("wasFound", true)
                            .flag("wasAccepted", accepted)
                            .num("serviceRN", in["serviceRN"].number)
                            .num("plugin_id", from)
                            .num("plugin_pid", pid_of(from))
                            .str("error_msg", accepted ? nullptr : "refused"));
        // Only an accepted connection leaves the requester with a number to release.
        if (accepted) requesterRNs_.insert(rn);
    } else if (in.name == "DropServiceConnection") {
        drop(in["localRN"].number, in["serviceRN"].number);
    } else if (in.name == "ReleaseRN") {
        // Releasing a number twice, or one whose connection was refused, throws, so a test notices
        // the plugin's mistake.
        if (requesterRNs_.erase(in["rn"].number) == 0) throw ProtocolError("not an RN to release");
    } else if (in.name == "PersistentService") {
        plugins_.at(from).persistent = in["persistent"].number != 0;
    } else if (in.name == "SetEnvironmentVariable") {
        environment_[in["variable"].text] = in["value"].text;
    } else if (in.name == "RequestPluginLaunch") {
        // Every plugin is started by the program that asks for it.
        const uint32_t cookie = in["cookie"].number;
        std::vector<std::string> args = in["argv"].texts();
        // Added after the plugin's own arguments, they tell the new process where to connect and
        // which cookie to report back.
        args.insert(args.end(), {"-sr_connect_servicerouter_host", "127.0.0.1",
                                 "-sr_connect_servicerouter_port", std::to_string(port_),
                                 "-sr_client_start_cookie", std::to_string(cookie)});
        std::vector<std::string> envs;
        // Names and values alternate in one flat list: A=1 and B=2 become A, 1, B, 2.
        for (const auto& [name, value] : environment_) envs.insert(envs.end(), {name, value});
        // Remembers who asked, since the StartPluginEvent with this cookie can come from another
        // plugin.
        launches_[cookie] = from;
        send(from, "StartPlugin",
             Tagged()
                 .texts("args", args)
                 .num("cookie", cookie)
                 .str("working_dir", text_of(in["working_dir"]))
                 .texts("envs", envs));
    } else if (in.name == "StartPluginEvent") {
        // An unknown cookie yields plugin 0, which does not exist as ids start at 3, so send()
        // discards the event. On failure the id is -1 in place of the reporting plugin's.
        send(launches_[in["cookie"].number], "PluginConnectedEvent",
             Tagged()
                 .num("cookie", in["cookie"].number)
                 .num("pluginID", in["success"].number != 0 ? from : -1)
                 .str("errors", text_of(in["error_message"])));
    } else if (in.name == "RequestServiceRouterDisconnect") {
        // Only marked here, because read() is still working on this plugin; pump() removes it
        // later in the pass.
        plugins_.at(from).leaving = true;
    } else if (in.name == "ShutdownNow") {
        for (const auto& [id, plugin] : plugins_) {
            if (id == from) continue;
            send(id, "ShutdownNowEvent",
                 Tagged().str("shutdown_message", text_of(in["shutdown_message"])));
        }
    } else {
        answerQuestion(message);
    }
}

// A name that is not matched here either, such as LogMessageEvent, gets no answer and is merely
// kept in received.
void Router::answerQuestion(const Message& message) {
    const Field& in = message.fields;
    const int32_t from = message.plugin;
    if (in.name == "RequestLocation") {
        send(from, "LocationEvent", Tagged().str("hostname", "127.0.0.1").num("port", port_));
    } else if (in.name == "RequestPluginIdForService") {
        const std::string& name = in["serviceName"].text;
        // An unknown service is answered too, with -1 and found unset, so that the plugin does not
        // wait in vain.
        send(from, "PluginIdForServiceReplyEvent",
             Tagged()
                 .num("cookie", in["cookie"].number)
                 .str("service_name", name)
                 .num("plugin_id", offers(name) ? owners_.at(services_.at(name)) : -1)
                 .flag("found", offers(name)));
    } else if (in.name == "RequestPluginConnect") {
        // No such connection ever succeeds here: the answer is always -1 with an error text.
        send(from, "PluginConnectedEvent",
             Tagged()
                 .num("cookie", in["cookie"].number)
                 .num("pluginID", -1)
                 .str("errors", "nobody at " + in["host"].text + ":" + in["port"].describe()));
    } else if (in.name == "RequestValueOfNameOnPlugin") {
        // The asker's id travels with the question and returns in the response, so the router
        // keeps no state. If 3 asks 4, the response of 4 names 3, and the branch below sends the
        // value there. If 4 has left, 3 hears nothing.
        send(static_cast<int32_t>(in["plugin_id"].number), "ForwardedRequestValueOfNameOnPlugin",
             Tagged()
                 .num("requesting_plugin_id", from)
                 .num("my_plugin_id", in["plugin_id"].number)
                 .str("name", text_of(in["name"])));
    } else if (in.name == "ValueOfNameOnPluginResponseEvent") {
        send(static_cast<int32_t>(in["requesting_plugin_id"].number), "ValueOfNameOnPluginEvent",
             Tagged()
                 .num("plugin_id", in["plugin_id"].number)
                 .str("name", text_of(in["name"]))
                 .str("value", text_of(in["value"])));
    } else if (in.name == "GetEnvironmentVariable") {
        const auto found = environment_.find(in["variable"].text);
        // An unset variable gets a reply without a value, which differs from one that is set to an
        // empty text.
        reply(message,
              found == environment_.end() ? Tagged() : Tagged().str("value", found->second));
    } else if (in.name == "NumPersistentServices") {
        // The asking plugin is counted as well, and a plugin counts as persistent until it says
        // otherwise.
        const auto persistent = std::ranges::count_if(
            plugins_, [](const auto& entry) { return entry.second.persistent; });
        reply(message,
              Tagged().num("num_persistent", persistent).num("num_total", plugins_.size()));
    } else if (in.name == "GetConnectedPluginInfo") {
        std::vector<Tagged> records;
        for (const auto& [id, plugin] : plugins_) {
            records.push_back(Tagged()
                                  .flag("_persistent", plugin.persistent)
                                  .str("_exec", id % 2 == 0 ? "even" : "")
                                  .num("_pid", pid_of(id))
                                  .num("_pluginID", id)
                                  .flag("_onSameHostAsCaller", !elsewhere.contains(id)));
        }
        reply(message, Tagged().records("plugin_info", records));
    }
}

void Router::requestConnection(const Message& request) {
    const Field& in = request.fields;
    const std::string& name = in["serviceName"].text;
    // Comes before the lookup of registered services, so a shared object wins over a service of
    // the same name. No RN is given out and no connection is recorded.
    if (shared_objects.contains(name)) {
        return answerRequester(request, Tagged()
                                            .flag("wasFound", true)
                                            .flag("is_shared_object", true)
                                            .str("shared_object_name", shared_objects.at(name)));
    }
    const int64_t provider = in["providingPluginID"].number;
    // A provider of -1 accepts any owner. If plugin 3 owns the service, asking for 4 fails like an
    // unknown name. The test of offers() comes first because at() would throw.
    if (!offers(name) || (provider != -1 && provider != owners_.at(services_.at(name)))) {
        return answerRequester(request, Tagged().str("error_msg", "no such service"));
    }

    const uint32_t service = services_.at(name);
    const uint32_t rn = newRN(request.plugin);
    // Recorded before the hook runs, so lastConnectionRNs() already gives this pair there. The
    // requester gets its answer only when the service's ConnectionAcceptedEvent arrives.
    connections_[rn] = {service, request};
    if (on_connection_request) on_connection_request(request);
    send(owners_.at(service), "ConnectionRequestedEvent",
         Tagged()
             .num("requesting_plugin_id", request.plugin)
             .num("requesting_plugin_pid", pid_of(request.plugin))
             .num("serviceRN", service)
             .num("remoteRN", rn)
             .texts("name_value_pairs", in["name_value_pairs"].texts())
             .flag("direct_connect", passes_on_direct_requests && in["direct_connect"].number != 0)
             .num("direct_connect_port", in["direct_connect_port"].number)
             .str("direct_connect_addr", "127.0.0.1"));
}

// The fields are not in the order of the format, which a plugin must not mind.
void Router::answerRequester(const Message& request, Tagged outcome) {
    // The cookie lets the requester match the reply to its request, as several may be open for one
    // service.
    send(request.plugin, "ConnectionReplyEvent",
         outcome.str("serviceName", request.fields["serviceName"].text)
             .num("client_cookie", request.fields["client_cookie"].number));
}

std::pair<uint32_t, uint32_t> Router::lastConnectionRNs() const {
    if (connections_.empty()) return {};
    // Requester numbers only rise, so the last key is the latest request. Once that is dropped,
    // the latest one still recorded is returned, and a pair of zeros when none is left.
    const auto& [requester, connection] = *connections_.rbegin();
    return {connection.service_rn, requester};
}

void Router::drop(uint32_t own, uint32_t other) {
    if (!owners_.contains(own) || !owners_.contains(other)) throw ProtocolError("not RNs to drop");
    // Either end may drop, but only the requester's number is a key, so both are tried. When both
    // ends drop at once, the second finds nothing and sends no event.
    if (connections_.erase(own) + connections_.erase(other) == 0) return;
    // The numbers are swapped to the receiver's view: serviceRN is its own end, even if it is the
    // requester. After drop(11, 10), the owner of 10 gets serviceRN 10 and remoteRN 11.
    send(owners_.at(other), "ConnectionDroppedEvent",
         Tagged().num("serviceRN", other).num("remoteRN", own));
}

}  // namespace test
