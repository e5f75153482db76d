// One hosted service, from the debugger's side: negotiates, sends requests, answers host calls.
//
//     Service service(Library(path), "jedecFlash_so");
//     service.offer("get_ti", [](const Value& in) { return Fields().lnum("ti", 7); });
//     service.negotiate();
//     const Value out = service.request("get_flash_type", Fields().lnum("bi", 1));
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/host/fields.h"
#include "support/host/library.h"
#include "support/host/link.h"
#include "support/host/packet.h"

namespace test {

class Service {
public:
    // Takes the fields of a host call and gives those of its reply. It may send requests itself.
    using Handler = std::function<Fields(const Value&)>;

    // When the library gets to see the reply to a host call.
    enum class Answer {
        InCallback,  // the host wakes it before the callback returns
        NextPass,    // at the first pass of its wait
        Later,       // after many empty passes
    };

    Service(Library library, const std::string& name);

    Answer answer = Answer::NextPass;
    // When not 0, the library is made to read after every so many bytes that the host sends.
    size_t split = 0;
    // Sees every packet from the library first; true means that it has dealt with the packet.
    std::function<bool(const Packet&)> intercept;

    Link& link() { return link_; }

    // Ids that are not given count down from a large number, so that they match no table position.
    void offer(const std::string& name, Handler handler, std::optional<int32_t> id = {});
    void withdraw(const std::string& name);
    // The host's table of all that is on offer, to be sent by hand.
    Packet negotiation(uint32_t flags = 0);
    bool negotiate(uint32_t flags = 0);
    // The fields of the library's own negotiation message.
    const Value& peerTable() const { return peer_table_; }

    // Sends a request and gives its reply; throws ProtocolError when none comes. From inside a
    // handler the request is nested in the conversation of that host call.
    Value request(const std::string& name, const Fields& fields = {});
    // The same, but none when no reply comes.
    std::optional<Value> tryRequest(const std::string& name, const Fields& fields = {});

    // The steps of a request, for tests that change or hold back its packet. A name that the
    // library did not list gets no id.
    Packet compose(const std::string& name, const Fields& fields = {});
    // Starts a conversation of its own even inside a handler.
    Packet composeUnrelated(const std::string& name, const Fields& fields = {});
    Packet replyTo(const Packet& call, const Fields& fields = {});
    // Writes and lets the library read.
    void send(const Packet& packet) { sendBytes(packet.bytes()); }
    void sendBytes(std::string_view bytes);
    // Takes the reply to that packet, if it has come.
    std::optional<Packet> takeReply(const Packet& request);

    // Reads the link and handles what is there. Both of the link's callbacks start out as this.
    void receive();

    // Host calls that have reached a handler.
    size_t callCount() const { return call_count_; }

private:
    struct Offer {
        int32_t id = 0;
        Handler handler;
    };

    Packet startConversation(int32_t type, int32_t id, uint32_t flags, std::string body);
    void handle(const Packet& packet);
    void serve(const Packet& call);
    void feed(std::string_view bytes, void (Link::*read)());

    std::map<std::string, Offer, std::less<>> offers_;
    int32_t next_offer_id_ = 1000;
    Value peer_table_;
    std::map<std::string, int32_t> request_ids_;
    std::string unhandled_;
    std::map<uint32_t, Packet> replies_;
    const Packet* serving_ = nullptr;
    uint32_t sequence_ = 0;
    uint16_t conversation_ = 0;
    size_t call_count_ = 0;
    Link link_;
};

}  // namespace test
