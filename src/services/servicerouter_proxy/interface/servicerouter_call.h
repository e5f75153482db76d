// The sender of one message to the router.
#pragma once

#include <cstdint>

#include "services/servicerouter_proxy/interface/servicerouter_fields.h"
#include "shared/stp_transport/stp_binding.h"

// Takes the fields in the order of the format. A null `retry` is the connection's own handler.
// After a failure the outputs are 0, null or empty, and `error`, which may be null, says why.
template <MessageName Name, class... Parameters>
class RouterCall {
    static constexpr size_t kRow = row_of(kRouterCalls, Name.text);
    static constexpr uint32_t kRowFlags = kRouterCalls[kRow].flags;
    static constexpr bool kHasReply = (kRowFlags & stp_flag::kRequest) != 0;

public:
    explicit RouterCall(STPSpecClass& connection) : connection_(connection) {}

    // Unless it is blocking, the message is only queued, and leaves with the next wait.
    void operator()(const Parameters&... parameters, bool blocking, RetryHandler* retry,
                    STPError* error) const requires(!kHasReply) {
        send(parameters..., {STPPacketType::Binary, kPacketFlags, blocking, retry, error});
    }

    // Waits for the reply.
    void operator()(const Parameters&... parameters, RetryHandler* retry, STPError* error) const
        requires(kHasReply) {
        send(parameters..., {STPPacketType::Binary, kPacketFlags, true, retry, error});
    }

private:
    // A packet says with another bit than its row that it may be delivered inside a wait.
    static constexpr uint32_t kDeliverablePacket = 0x20;
    static constexpr uint32_t kPacketFlags =
        (kRowFlags & (stp_flag::kRequest | stp_flag::kOneWay)) |
        (kRowFlags & stp_flag::kAlwaysDeliverable ? kDeliverablePacket : 0);
    static constexpr auto kNames =
        field_names<TagCodec, typename StubParameter<Parameters>::Value...>(
            kRouterCalls[kRow].format);

    void send(const Parameters&... parameters, const STPCallOptions& options) const {
        (StubParameter<Parameters>::clear(parameters), ...);
        const FieldList fields(kNames.data(), StubParameter<Parameters>::bind(parameters)...);

        STPCall call(connection_, kRow, options);
        if (!call.accepted()) return;
        call.logRequest([&](STPLog& log) { fields.forInputs(TagPrinter(log)); });
        fields.forInputs(TagWriter{call.request()});
        if (!call.send() || !kHasReply) return;
        fields.forOutputs(TagReader{call.reply(), connection_});
        call.logReply([&](STPLog& log) { fields.forOutputs(TagPrinter(log)); });
    }

    STPSpecClass& connection_;
};
