// A small service library for testing the hosting layer apart from the flash driver. It offers
// "echo", "single" (the same, one at a time) and "refusing".
#include "services/host/service_factory.h"
#include "shared/libcxxutil/ut_idle.h"
#include "shared/stp_transport/stp_binding.h"

namespace {

enum Request { kEcho, kHeap, kPump, kRelay };

constexpr STPMessageEntry kRequests[] = {
    {"echo", "text:%str% | text:%str% relays:%num% ", kEcho, stp_flag::kRequest},
    {"heap", "| blocks:%num% ", kHeap, stp_flag::kRequest},
    {"pump", "", kPump, stp_flag::kRequest},
    {"relay", "calls:%num% | sum:%num% error:%str% ", kRelay, stp_flag::kRequest},
};
constexpr STPMessageEntry kHostCalls[] = {{"fetch", "index:%num% | value:%num% ", 0, 1}};

constinit int32_t live_blocks = 0;
constinit uint32_t relays_running = 0;

void count_heap_blocks() {
    gen_alloc_hooks = {
        [](size_t count, size_t size) {
            void* block = gen_calloc(count, size);
            live_blocks += block != nullptr;
            return block;
        },
        [](void* block, int64_t size) {
            live_blocks += (size > 0) - (block != nullptr);
            return gen_realloc(block, size);
        },
        [](void* block) {
            live_blocks -= block != nullptr;
            gen_free(block);
        },
    };
}

class EchoServer : public STPSpecClass {
public:
    EchoServer(STPTransport* transport, RN local, RN remote)
        : STPSpecClass({.groupName = "Echo",
                        .role = "server",
                        .versionStamp = "1",
                        .receiveTable = kRequests,
                        .sendTable = kHostCalls}) {
        setTransport(transport, local, remote, 0);
    }

    RN getDefaultLocalRN() override { return 2; }
    RN getDefaultRemoteRN() override { return 1; }

    void handleAsciiMessage(STPMessage& message, STPMessage* reply, int32_t index) override {
        if (!reply || index < 0 || index >= getReceiveCount()) return;
        message.parseWord();
        STPDispatch dispatch(*this, index);
        dispatch.logRequest([](STPLog& log) { log.append("in"); });
        switch (index) {
            case kEcho:
                reply->printNamedString("text", message.parseNamedString("text").get());
                reply->printNamedNum("relays", relays_running);
                break;
            case kHeap: reply->printNamedNum("blocks", static_cast<uint32_t>(live_blocks)); break;
            case kPump:
                IdleNotifier::getGlobalNotifier()->notifySocketActivity(0, true, true);
                break;
            default: relay(message.parseNamedNum("calls"), *reply);
        }
        dispatch.logReply([](STPLog& log) { log.append("out"); });
    }

private:
    // Adds up what the host answers to that many calls, and stops at the first that fails.
    void relay(uint32_t calls, STPMessage& reply) {
        ++relays_running;
        STPError error;
        uint32_t sum = 0;
        for (uint32_t index = 0; index < calls && !error.failed(); ++index) {
            sum += fetch(index, error);
        }
        --relays_running;
        reply.printNamedNum("sum", sum);
        reply.printNamedString("error", error.text);
    }

    uint32_t fetch(uint32_t index, STPError& error) {
        STPCall call(*this, 0,
                     {.flags = stp_flag::kRequest | stp_flag::kStrictNesting, .error = &error});
        if (!call.accepted()) return 0;
        call.logRequest([&](STPLog& log) { log.appendHex(index, false); });
        call.request().printNamedNum("index", index);
        if (!call.send()) return 0;
        const uint32_t value = call.reply().parseNamedNum("value");
        call.logReply([&](STPLog& log) { log.appendHex(value, false); });
        return value;
    }
};

class EchoFactory : public ServiceFactory {
public:
    EchoFactory(const char* name, int32_t limit) : ServiceFactory(name, limit, true) {}

    Ref<STPSpecClass> create(STPTransport* transport, RN local, RN remote) override {
        if (getName() == std::string_view("refusing")) return nullptr;
        return make_ref<EchoServer>(transport, local, remote);
    }
};

}  // namespace

void register_library_factories() {
    count_heap_blocks();
    static EchoFactory echo("echo", ServiceFactory::kUnlimited);
    static EchoFactory single("single", 1);
    static EchoFactory refusing("refusing", ServiceFactory::kUnlimited);
}
