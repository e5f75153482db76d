// Hostile messages from a router to a proxy that offers a service and asks questions.
//
// The input is a run of steps, each a kind byte, a length byte and that many words of body. The
// kinds below kReply are the router's events by their ids; the others are listed in Step.
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "harness.h"
#include "services/servicerouter_proxy/interface/servicerouter_tables.h"
#include "services/servicerouter_proxy/servicerouter_proxy.h"
#include "shared/scoped.h"
#include "support/host/fields.h"
#include "support/host/packet.h"
#include "support/router/ask_service.h"

namespace {

using test::Fields;
using test::Packet;

enum Step : uint8_t {
    kReply = std::size(kRouterEvents),  // to the latest request
    kServiceTables,  // a NEGOTIATE between the routing numbers in the body's first two bytes
    kRawBytes,
    // These have the program ask something, which the steps after them may answer.
    kAskConnection,
    kAskPlugins,
    kAskCount,
    kAskValue,
    kAskLocation,
    kAskService,
    kAskLaunch,
    kAskVariable,
    kStepCount,
};

constexpr uint32_t kRouterRN = 1;
constexpr uint32_t kProxyRN = 2;

// A router is trusted to start programs, name libraries and addresses, and end the process. The
// fuzzer is not, so those fields lead nowhere.
class ConfinedProxy : public ServiceRouter_Proxy {
    void msg_StartPlugin(const Texts&, uint32_t, const char*, const Texts&) override {}
    void msg_ShutdownNowEvent(const char*) override {}

    void msg_ConnectionRequestedEvent(int32_t plugin, int32_t pid, RN service, RN remote,
                                      const Texts& pairs, bool direct, int32_t,
                                      const char*) override {
        constexpr int32_t kClosedPort = 1;
        ServiceRouter_Proxy::msg_ConnectionRequestedEvent(plugin, pid, service, remote, pairs,
                                                          direct, kClosedPort, "127.0.0.1");
    }

    void msg_ConnectionReplyEvent(const char* name, RN local, bool found, bool shared_object,
                                  bool accepted, RN service, int32_t plugin, int32_t pid,
                                  const char*, uint32_t cookie, const char* error) override {
        ServiceRouter_Proxy::msg_ConnectionReplyEvent(name, local, found, shared_object, accepted,
                                                      service, plugin, pid, "/no/such/library",
                                                      cookie, error);
    }
};

// Every wait lasts as long as the input does.
class StepByStep : public RetryHandler {
public:
    StepByStep(const FuzzInput& input, std::function<void()> step)
        : input_(input), step_(std::move(step)) {}

    bool retryOp() override { return !input_.empty() && RetryHandler::retryOp(); }
    void waitOnce() override { step_(); }

private:
    const FuzzInput& input_;
    std::function<void()> step_;
};

std::string router_tables() {
    Fields body = Fields().word("name", "router").str("vstamp", "1").num("flags", 0);
    body.raw("tags:(" + std::to_string(std::size(kRouterFieldNames)) + ")[");
    for (const char* name : kRouterFieldNames) body.raw(name).raw(" ");
    std::vector<Fields> rows;
    for (const STPMessageEntry& row : kRouterCalls) {
        rows.push_back(Fields().num("id", row.id).word("name", row.name).num("flags", row.flags));
    }
    return body.raw("] ").records("msgs", rows).text();
}

class Session {
public:
    explicit Session(FuzzInput& input) : input_(input) {
        transport_->linkSharedObject({&offset_, &pending_, &capacity_, &data_}, nullptr, 0);
        proxy_->setRetryHandler(std::make_unique<StepByStep>(input_, [this] { step(); }));
        factory_ = std::make_unique<test::AskFactory>(*proxy_, "echo");
    }

    // Messages that never had their turn would keep their connection ends alive.
    ~Session() { transport_->discardAllDelayedMessages(); }

    void run() {
        if (!proxy_->connectOverTransport(true, transport_.get(), proxy_->getRetryHandler()))
            return;
        while (!input_.empty()) step();
    }

private:
    void step() {
        static const std::string tables = router_tables();
        if (sequence_ == 0) return sendTables(kRouterRN, kProxyRN, tables);
        const auto kind = static_cast<uint8_t>(input_.number(1) % kStepCount);
        const std::string body(input_.bytes(input_.number(1) * sizeof(uint32_t)));
        if (kind < kReply) {
            send({.type = Packet::kBinary, .id = kind, .flags = Packet::kOneWay, .body = body});
        } else if (kind == kReply) {
            send({.reply_to = latestRequest(), .type = Packet::kReply, .body = body});
        } else if (kind == kServiceTables) {
            FuzzInput ends(body);
            const uint64_t source = ends.number(1);
            sendTables(source, ends.number(1), "name:peer msgs:(1)[ { id:0 name:ask flags:1 } ] ");
        } else if (kind == kRawBytes) {
            write(body);
        } else if (!asking_) {
            const ScopedValue asking(asking_, true);
            ask(kind);
        }
    }

    void ask(uint8_t kind) {
        RetryHandler* rt = proxy_->getRetryHandler();
        HookText error;
        ConnectedPluginInfoList plugins;
        const char* host = nullptr;
        int32_t number = 0;
        switch (kind) {
            case kAskConnection:
                ends_.push_back(test::make_ask_end());
                proxy_->requestServiceConnection("echo", ends_.back().get(), nullptr, nullptr, rt,
                                                 nullptr, false, false, false, false, &error);
                break;
            case kAskPlugins: proxy_->getConnectedPluginInfo(rt, &plugins); break;
            case kAskCount: proxy_->getNumPersistentServices(rt, &number); break;
            case kAskValue: proxy_->resolvePathForPlugin(4, "file", rt); break;
            case kAskLocation: proxy_->getRouterLocation(&host, &number, rt); break;
            case kAskService:
                proxy_->getPluginIdForService("a", nullptr, rt, false, nullptr);
                break;
            case kAskLaunch: proxy_->launchPluginCommand("a b", rt, false, &error); break;
            default: proxy_->getEnvironmentVariable("A"); break;
        }
    }

    uint32_t latestRequest() {
        const STPSharedFields own = transport_->exportSharedObjectFields();
        std::string_view output(*own.data + *own.offset, *own.pending);
        uint32_t sequence = 0;
        while (const std::optional<Packet> packet = Packet::take(output)) {
            if (packet->flags & Packet::kWantsReply) sequence = packet->sequence;
        }
        return sequence;
    }

    void sendTables(uint32_t source, uint32_t destination, const std::string& tables) {
        send({.source = source,
              .destination = destination,
              .type = Packet::kControl,
              .id = Packet::kNegotiateId,
              .flags = Packet::kOneWay,
              .body = tables});
    }

    void send(Packet packet) {
        packet.sequence = ++sequence_;
        write(packet.bytes());
    }

    void write(std::string bytes) {
        data_ = bytes.data();
        pending_ = capacity_ = static_cast<int32_t>(bytes.size());
        if (transport_->wantsRead()) transport_->handleRead();
        pending_ = 0;
    }

    FuzzInput& input_;
    int32_t offset_ = 0;
    uint32_t pending_ = 0;
    int32_t capacity_ = 0;
    char* data_ = nullptr;
    uint32_t sequence_ = 0;
    bool asking_ = false;
    std::unique_ptr<test::AskFactory> factory_;
    std::vector<Ref<test::ScriptedConnection>> ends_;
    const Ref<STPTransport> transport_ = make_ref<STPTransport>();
    const Ref<ConfinedProxy> proxy_ = make_ref<ConfinedProxy>();
};

}  // namespace

void run_input(FuzzInput input) {
    Session(input).run();
}
