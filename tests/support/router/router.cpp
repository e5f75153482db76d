// The router's sockets, framing and negotiation.
#include "support/router/router.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "platform/process.h"
#include "platform/socket_library.h"
#include "support/host/fields.h"
#include "support/temp_dir.h"

namespace test {
namespace {

// The router and a plugin address each other by these two numbers on every socket. Those given out
// for services and requesters start at kFirstRN, so they cannot clash with them.
constexpr uint32_t kRouterRN = 1;
constexpr uint32_t kPluginRN = 2;
constexpr std::chrono::milliseconds kPause(2);

// A plugin must use the ids that the router announces, not its own.
constexpr int32_t kFirstMessageId = 100;
// clang-format off
const std::vector<std::string> kMessages = {
    "ConnectionAcceptedEvent", "DebugPlugin", "DropServiceConnection", "DumpPluginLog",
    "GetConnectedPluginInfo", "GetEnvironmentVariable", "LogMessageEvent", "NumPersistentServices",
    "PersistentService", "RegisterServiceList", "ReleaseRN", "RequestLocation",
    "RequestPluginConnect", "RequestPluginIdForService", "RequestPluginLaunch",
    "RequestServiceConnection", "RequestServiceRouterDisconnect", "RequestValueOfNameOnPlugin",
    "ReserveRNBlock", "SetEnvironmentVariable", "SetWorkingDir", "ShutdownNow", "StartPluginEvent",
    "ValueOfNameOnPluginResponseEvent"};
// clang-format on
const std::set<std::string> kRequests = {"GetConnectedPluginInfo", "GetEnvironmentVariable",
                                         "NumPersistentServices"};

}  // namespace

// Binding to port 0 lets the system pick a free port, which can be read back only after the bind.
Router::Router() {
    platform::start_sockets(platform::kSockets1_0);
    listener_ = platform::create_socket();
    if (!platform::bind_socket(listener_, {platform::kLoopbackHost, 0}) ||
        !platform::listen_on_socket(listener_, 16)) {
        throw std::runtime_error("the router cannot listen");
    }
    port_ = platform::local_socket_address(listener_).value().port;
}

Router::~Router() {
    die();
    platform::stop_sockets();
}

void Router::listenOn(platform::Socket listener, int32_t port) {
    platform::close_socket(listener_);
    listener_ = listener;
    port_ = port;
}

void Router::writeLocationFile(const std::string& path) const {
    write_file(path, "Port = " + std::to_string(port_) +
                         "\nPid = " + std::to_string(platform::process_id()) + "\n");
}

// Can run twice, as the destructor calls it again: the plugins are gone by then and the listener
// is kNoSocket, which also turns pump() into a no-op.
void Router::die() {
    for (const auto& [id, plugin] : plugins_) platform::close_socket(plugin.socket);
    plugins_.clear();
    if (listener_ != platform::kNoSocket) platform::close_socket(listener_);
    listener_ = platform::kNoSocket;
}

void Router::pump() {
    if (listener_ == platform::kNoSocket) return;
    // The listener is entry 0, so the plugin ids[i] is entry i + 1.
    std::vector<platform::SocketWatch> watches = {{listener_, platform::kSocketReadable}};
    std::vector<int32_t> ids;
    for (const auto& [id, plugin] : plugins_) {
        // An idle socket is nearly always writable, so asking for that without output would end
        // each wait at once and make pump() spin.
        const uint32_t writing = plugin.output.empty() ? 0 : platform::kSocketWritable;
        watches.push_back({plugin.socket, platform::kSocketReadable | writing});
        ids.push_back(id);
    }
    if (platform::wait_for_sockets(watches, kPause) < 1) return;

    // All reading comes before the writing, so an answer, or a packet forwarded to another plugin,
    // can leave in the same pass.
    for (size_t i = 0; i < ids.size(); ++i) {
        if (watches[i + 1].ready & platform::kSocketReadable) read(ids[i]);
    }
    // Put off until the reads are over, because die() empties plugins_ while read() still holds a
    // reference into it.
    if (dying_) return die();
    for (const int32_t id : ids) {
        Plugin& plugin = plugins_.at(id);
        if (!plugin.output.empty()) {
            const int64_t sent =
                platform::send_to_socket(plugin.socket, plugin.output.data(), plugin.output.size());
            // A failed send counts as 0 bytes and keeps the output for the next pass. If 4 of 10
            // bytes went out, the last 6 stay.
            plugin.output.erase(0, std::max<int64_t>(sent, 0));
        }
        // Checked after the send, so a leaving plugin still gets one attempt at its last output.
        if (plugin.leaving) remove(id);
    }
    // At most one plugin is accepted in a pass, and it is first watched in the next one, since ids
    // was filled before.
    if (watches[0].ready != 0) {
        const platform::Socket socket = platform::accept_socket(listener_);
        if (socket == platform::kNoSocket) return;
        platform::set_socket_blocking(socket, false);
        platform::set_reuse_address_and_no_delay(socket);
        plugins_[nextPluginId_++].socket = socket;
    }
}

void Router::read(int32_t id) {
    Plugin& plugin = plugins_.at(id);
    char bytes[16384];
    const int64_t size = platform::receive_from_socket(plugin.socket, bytes, sizeof bytes);
    if (size <= 0) {
        // Size 0 means that the peer has closed. An error other than WouldBlock is treated alike.
        // The plugin is only marked, because pump() still looks up its id in this pass.
        if (size == 0 || platform::last_socket_error() != platform::SocketError::WouldBlock) {
            plugin.leaving = true;
        }
        return;
    }
    plugin.input.append(bytes, size);
    // A view into the input that moves past each whole packet. The input must not change before
    // the loop ends. With packets of 60 bytes, 150 bytes yield two and leave 30 for the next read.
    std::string_view rest = plugin.input;
    while (const std::optional<Packet> packet = Packet::take(rest)) receive(id, *packet);
    plugin.input.erase(0, plugin.input.size() - rest.size());
}

// What a plugin that goes leaves behind is dropped for it.
void Router::remove(int32_t id) {
    platform::close_socket(plugins_.at(id).socket);
    // Erased before the drops below, so that events meant for this plugin are discarded by send().
    // Its numbers stay in owners_, which the lookups below rely on.
    plugins_.erase(id);
    std::erase_if(services_, [&](const auto& entry) { return owners_.at(entry.second) == id; });
    // Loops over a copy, because drop() erases from connections_. If plugin 4 with RN 11 leaves a
    // service with RN 10, drop(11, 10) tells the owner of 10. If one plugin owns both ends, the
    // second drop finds nothing.
    for (const auto& [rn, connection] : std::map(connections_)) {
        if (owners_.at(rn) == id) drop(rn, connection.service_rn);
        if (owners_.at(connection.service_rn) == id) drop(connection.service_rn, rn);
    }
}

void Router::receive(int32_t id, const Packet& packet) {
    if (packet.destination != kRouterRN) {
        // An RN that was never given out makes at() throw, while a packet for a plugin that has
        // left is dropped silently.
        const auto owner = plugins_.find(owners_.at(packet.destination));
        if (!forwards_packets || owner == plugins_.end()) return;
        owner->second.output += packet.bytes();
        ++forwarded_packets;
    } else if (packet.source != kPluginRN) {
        throw ProtocolError("a message to the router from a wrong RN");
    } else if (packet.type == Packet::kControl && packet.id == Packet::kNegotiateId) {
        if (!misbehaves(id, kNegotiate)) negotiate(id, packet);
    } else if (packet.type == Packet::kBinary) {
        // Recorded before it is handled, so a message that a fault swallows still shows up in
        // received. The field names come from the sender's negotiation, which must therefore have
        // come first.
        Message& message = received.emplace_back(
            Message{id, packet, Field::parse(packet.body, plugins_.at(id).field_names)});
        // The id is the place in kMessages plus 100, so 102 is DropServiceConnection. An id
        // outside the table throws.
        const std::string& name = message.fields.name = kMessages.at(packet.id - kFirstMessageId);
        // A handler wins over a fault that is set for the same name.
        if (handlers.contains(name)) {
            handlers.at(name)(message);
        } else if (!misbehaves(id, name)) {
            answer(message);
        }
    } else {
        throw ProtocolError("a packet of a wrong type for the router");
    }
}

// True tells the caller to leave out its normal answer, which is all that Stall does. A fault
// stays set, so it strikes each later message of that name too.
bool Router::misbehaves(int32_t id, const std::string& name) {
    const auto fault = faults.find(name);
    if (fault == faults.end()) return false;
    if (fault->second == Fault::Die) dying_ = true;
    if (fault->second == Fault::Garble) plugins_.at(id).output.append(64, '\xEE');
    return true;
}

void Router::negotiate(int32_t id, const Packet& packet) {
    Plugin& plugin = plugins_.at(id);
    const Value tables = Value::parse(plugin_tables = packet.body);
    for (const Value& name : tables["tags"].items()) plugin.field_names.push_back(name.word());
    // The plugin numbers its events itself; send() looks the ids up here by name.
    for (const Value& row : tables["msgs"].items()) {
        plugin.event_ids[row["name"].word()] = static_cast<int32_t>(row["id"].num());
    }

    Fields own = Fields().word("name", "router").str("vstamp", "1").num("flags", 0);
    own.raw("tags:(" + std::to_string(router_field_names().size()) + ")[");
    for (const std::string& name : router_field_names()) own.raw(name + ' ');
    std::vector<Fields> rows;
    for (uint32_t row = 0; row < kMessages.size(); ++row) {
        const std::string& name = kMessages[row];
        // Skipping a row does not shift the others: without DebugPlugin, which would be 101,
        // DropServiceConnection is still 102, as receive() expects.
        if (unsupported.contains(name)) continue;
        const uint32_t flags = kRequests.contains(name) ? Packet::kWantsReply : Packet::kOneWay;
        rows.push_back(
            Fields().num("id", kFirstMessageId + row).word("name", name).num("flags", flags));
    }
    own.raw("] ").records("msgs", rows);
    // Queued ahead of PluginId, so the plugin has the router's tables before the first event
    // arrives.
    sendPacket(id, {.type = Packet::kControl,
                    .id = Packet::kNegotiateId,
                    .flags = Packet::kOneWay,
                    .body = own.text()});
    if (!misbehaves(id, "PluginId")) send(id, "PluginId", Tagged().num("plugin_id", id));
}

// Only queues the packet; pump() writes it out. The sequence is shared by all plugins, so a single
// plugin may see gaps in it. A plugin that has left is ignored.
void Router::sendPacket(int32_t plugin, Packet packet) {
    if (!plugins_.contains(plugin)) return;
    packet.source = kRouterRN;
    packet.destination = kPluginRN;
    packet.sequence = ++sequence_;
    plugins_.at(plugin).output += packet.bytes();
}

void Router::send(int32_t plugin, const std::string& event, const Tagged& fields) {
    if (!plugins_.contains(plugin)) return;
    sendPacket(plugin, {.type = Packet::kBinary,
                        .id = plugins_.at(plugin).event_ids.at(event),
                        .flags = Packet::kOneWay,
                        .body = fields.bytes()});
}

void Router::reply(const Message& request, const Tagged& fields) {
    // The plugin finds its waiting call by the sequence, stamp and counter of the request. A
    // handler can keep a copy of the message and reply in a later pass.
    sendPacket(request.plugin, {.reply_to = request.packet.sequence,
                                .type = Packet::kReply,
                                .stamp = request.packet.stamp,
                                .counter = request.packet.counter,
                                .body = fields.bytes()});
}

std::vector<std::string> Router::take() {
    std::vector<std::string> lines;
    for (const Message& message : received) lines.push_back(message.fields.describe());
    // Drops what earlier calls returned: with 5 received and 3 taken, the last 2 remain. A test
    // must not remove entries from received between calls, or this would reach past the end.
    lines.erase(lines.begin(), lines.begin() + static_cast<ptrdiff_t>(taken_));
    taken_ = received.size();
    return lines;
}

// The pointer stays valid while more messages arrive, because received is a list.
const Router::Message* Router::last(const std::string& name) const {
    const auto found = std::find_if(received.rbegin(), received.rend(), [&](const Message& entry) {
        return entry.fields.name == name;
    });
    return found == received.rend() ? nullptr : &*found;
}

}  // namespace test
