#include "support/host/service.h"

#include <utility>

namespace test {
namespace {

// The high half of the stamps of conversations that the host starts; the library's own is 0.
constexpr uint32_t kOrigin = 0x4000'0000;
constexpr uint32_t kLateAnswerMs = 2;

}  // namespace

Service::Service(Library library, const std::string& name) : link_(std::move(library), name) {
    link_.on_data = link_.on_host_function = [this] { receive(); };
}

void Service::offer(const std::string& name, Handler handler, std::optional<int32_t> id) {
    // A handler that replaces another keeps the id, which the library may already know.
    const auto [entry, added] = offers_.try_emplace(name);
    if (added || id) entry->second.id = id.value_or(next_offer_id_--);
    entry->second.handler = std::move(handler);
}

void Service::withdraw(const std::string& name) {
    offers_.erase(name);
}

Packet Service::negotiation(uint32_t flags) {
    std::vector<Fields> table;
    for (const auto& [name, offer] : offers_) {
        table.push_back(
            Fields().num("id", offer.id).word("name", name).num("flags", Packet::kWantsReply));
    }
    Fields body;
    body.word("name", "client").str("vstamp", "1").num("flags", flags);
    body.records("tags", {}).records("msgs", table);
    return startConversation(Packet::kControl, Packet::kNegotiateId, Packet::kOneWay, body.text());
}

bool Service::negotiate(uint32_t flags) {
    const std::string bytes = negotiation(flags).bytes();
    if (split == 0) {
        link_.write(bytes);
    } else {
        sendBytes(bytes);
    }
    return link_.negotiate();
}

Value Service::request(const std::string& name, const Fields& fields) {
    std::optional<Value> reply = tryRequest(name, fields);
    if (!reply) throw ProtocolError("no reply to " + name);
    return std::move(*reply);
}

std::optional<Value> Service::tryRequest(const std::string& name, const Fields& fields) {
    const Packet packet = compose(name, fields);
    send(packet);
    const std::optional<Packet> reply = takeReply(packet);
    if (!reply) return std::nullopt;
    return Value::parse(reply->body);
}

Packet Service::startConversation(int32_t type, int32_t id, uint32_t flags, std::string body) {
    return {.sequence = ++sequence_,
            .type = type,
            .id = id,
            .flags = flags,
            .stamp = kOrigin | ++conversation_,
            .counter = 1,
            .body = std::move(body)};
}

Packet Service::composeUnrelated(const std::string& name, const Fields& fields) {
    const auto known = request_ids_.find(name);
    const int32_t id = known == request_ids_.end() ? Packet::kNoId : known->second;
    return startConversation(Packet::kAscii, id, Packet::kWantsReply, name + " " + fields.text());
}

Packet Service::compose(const std::string& name, const Fields& fields) {
    Packet packet = composeUnrelated(name, fields);
    if (serving_) {
        packet.stamp = serving_->stamp;
        packet.counter = serving_->counter + 1;
    }
    return packet;
}

Packet Service::replyTo(const Packet& call, const Fields& fields) {
    return {.sequence = ++sequence_,
            .reply_to = call.sequence,
            .type = Packet::kReply,
            .stamp = call.stamp,
            .counter = call.counter,
            .body = fields.text()};
}

void Service::sendBytes(std::string_view bytes) {
    feed(bytes, serving_ ? &Link::wake : &Link::driveIdle);
}

void Service::feed(std::string_view bytes, void (Link::*read)()) {
    while (!bytes.empty()) {
        const std::string_view piece = bytes.substr(0, split == 0 ? bytes.size() : split);
        bytes.remove_prefix(piece.size());
        link_.write(piece);
        (link_.*read)();
    }
}

std::optional<Packet> Service::takeReply(const Packet& request) {
    auto entry = replies_.extract(request.sequence);
    if (!entry) return std::nullopt;
    return std::move(entry.mapped());
}

void Service::receive() {
    unhandled_ += link_.read();
    // Handlers come back here, so each packet leaves the queue before it is handled.
    for (;;) {
        std::string_view rest = unhandled_;
        const std::optional<Packet> packet = Packet::take(rest);
        if (!packet) return;
        unhandled_.erase(0, unhandled_.size() - rest.size());
        if (!intercept || !intercept(*packet)) handle(*packet);
    }
}

void Service::handle(const Packet& packet) {
    if (link_.dropped()) return;
    if (packet.source != Packet::kServiceRn || packet.destination != Packet::kHostRn) {
        throw ProtocolError("packet with the wrong routing numbers");
    }
    if (packet.type == Packet::kReply) {
        if (!replies_.emplace(packet.reply_to, packet).second) throw ProtocolError("second reply");
    } else if (packet.type == Packet::kAscii) {
        serve(packet);
    } else if (packet.type == Packet::kControl && packet.id == Packet::kNegotiateId) {
        peer_table_ = Value::parse(packet.body);
        for (const Value& entry : peer_table_["msgs"].items()) {
            request_ids_[entry["name"].word()] = static_cast<int32_t>(entry["id"].num());
        }
    } else {
        throw ProtocolError("unexpected packet of type " + std::to_string(packet.type));
    }
}

void Service::serve(const Packet& call) {
    const std::string_view body = call.body;
    const std::string_view name = body.substr(0, body.find(' '));
    const auto offer = offers_.find(name);
    if (offer == offers_.end() || (call.id != offer->second.id && call.id != Packet::kNoId)) {
        throw ProtocolError("host call that was not offered under its id: " + std::string(name));
    }
    ++call_count_;

    struct Nesting {
        const Packet*& current;
        const Packet* outer;
        ~Nesting() { current = outer; }
    } const nesting{serving_, std::exchange(serving_, &call)};

    const Fields result = offer->second.handler(Value::parse(body.substr(name.size())));
    if (!(call.flags & Packet::kWantsReply)) return;
    std::string reply = replyTo(call, result).bytes();
    if (answer == Answer::InCallback || split != 0) {
        feed(reply, &Link::wake);
    } else if (answer == Answer::Later && link_.unread() == 0) {
        link_.writeLater(std::move(reply), kLateAnswerMs);
    } else {
        link_.write(reply);
    }
}

}  // namespace test
