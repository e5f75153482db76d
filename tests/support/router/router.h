// A small service router on real loopback TCP. It shares nothing with the library's router client
// but the sockets. It has no thread: it works only inside pump().
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/socket.h"
#include "support/host/packet.h"
#include "support/router/tagged_fields.h"

namespace test {

class Router {
public:
    enum class Fault {
        Stall,   // takes the message and never answers
        Die,     // closes every socket
        Garble,  // answers with bytes that are no packet
    };
    // Stands for a plugin's tables wherever a message is named.
    static constexpr const char* kNegotiate = "NEGOTIATE";
    static constexpr int32_t kFirstPluginId = 3;
    static constexpr uint32_t kFirstRN = 10;

    // The name of the fields is that of the message.
    struct Message {
        int32_t plugin = 0;
        Packet packet;
        Field fields;
    };

    Router();
    Router(const Router&) = delete;
    Router& operator=(const Router&) = delete;
    ~Router();

    int32_t port() const { return port_; }
    // From now on it takes plugins on this listening socket, which it then owns, in place of its
    // own.
    void listenOn(platform::Socket listener, int32_t port);
    void writeLocationFile(const std::string& path) const;

    // One pass of accepting, reading and writing, which waits a moment when nothing is to be done.
    void pump();
    void die();

    void send(int32_t plugin, const std::string& event, const Tagged& fields);
    void sendPacket(int32_t plugin, Packet packet);
    void reply(const Message& request, const Tagged& fields);

    size_t connectedCount() const { return plugins_.size(); }
    bool offers(const std::string& service) const { return services_.contains(service); }
    // The numbers of the connection that was requested last: the service's, then the requester's.
    std::pair<uint32_t, uint32_t> lastConnectionRNs() const;
    // Those that were given to a requester and have not been released.
    size_t requesterRNsInUse() const { return requesterRNs_.size(); }
    // What has come since the last call, each as "Name field=value ...".
    std::vector<std::string> take();
    // The latest message of that name, or null.
    const Message* last(const std::string& name) const;

    std::map<std::string, Fault> faults;
    // These take the place of the router's own answer.
    std::map<std::string, std::function<void(const Message&)>> handlers;
    // Messages that are left out of the router's tables.
    std::set<std::string> unsupported;
    // The library that serves each of these services.
    std::map<std::string, std::string> shared_objects;
    bool passes_on_direct_requests = true;
    // Plugins that it reports as running on another machine.
    std::set<int32_t> elsewhere;
    // Runs before a request for a connection is passed on to the owner of the service.
    std::function<void(const Message& request)> on_connection_request;
    bool forwards_packets = true;

    std::list<Message> received;
    size_t forwarded_packets = 0;
    // The body of the latest NEGOTIATE.
    std::string plugin_tables;

private:
    struct Plugin {
        platform::Socket socket = platform::kNoSocket;
        std::string input;
        std::string output;
        std::vector<std::string> field_names;
        std::map<std::string, int32_t> event_ids;
        bool persistent = true;
        bool leaving = false;
    };
    struct Connection {
        uint32_t service_rn = 0;
        Message request;
    };

    void read(int32_t id);
    void remove(int32_t id);
    void receive(int32_t id, const Packet& packet);
    bool misbehaves(int32_t id, const std::string& name);
    void negotiate(int32_t id, const Packet& packet);

    void answer(const Message& message);
    void answerQuestion(const Message& message);
    uint32_t newRN(int32_t owner);
    void requestConnection(const Message& request);
    void answerRequester(const Message& request, Tagged outcome);
    void drop(uint32_t own, uint32_t other);

    platform::Socket listener_ = platform::kNoSocket;
    int32_t port_ = 0;
    bool dying_ = false;
    int32_t nextPluginId_ = kFirstPluginId;
    uint32_t nextRN_ = kFirstRN;
    uint32_t sequence_ = 0;
    size_t taken_ = 0;

    std::map<int32_t, Plugin> plugins_;
    std::map<std::string, uint32_t> services_;
    std::map<uint32_t, int32_t> owners_;
    std::set<uint32_t> requesterRNs_;
    // By the requester's RN.
    std::map<uint32_t, Connection> connections_;
    // Who waits for the start with that cookie.
    std::map<uint32_t, int32_t> launches_;
    std::map<std::string, std::string> environment_;
};

}  // namespace test
