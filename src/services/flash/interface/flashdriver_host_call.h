// The stub of a host call: sends the request, waits for the reply and decodes it.
#pragma once

#include "services/flash/interface/flashdriver_fields.h"
#include "services/flash/interface/flashdriver_tables.h"
#include "shared/stp_transport/stp_binding.h"

// An address keeps what the caller wants it to be after a failure.
template <>
inline void StubParameter<gadr*>::clear(gadr* /*output*/) {}

template <MessageName Name, class... Parameters>
class HostCall {
public:
    explicit HostCall(STPSpecClass& connection) : connection_(connection) {}

    // Takes the fields in the order of the format. Blocks, under `retry` or else the connection's
    // own handler, until the reply is there. After a failure the outputs are 0, null or empty, and
    // `error`, which may be null, says why.
    void operator()(const Parameters&... parameters, RetryHandler* retry, STPError* error) const {
        (StubParameter<Parameters>::clear(parameters), ...);
        const FieldList fields(kNames.data(), StubParameter<Parameters>::bind(parameters)...);

        STPCall call(connection_, kRow, {.flags = kFlags, .retry = retry, .error = error});
        if (!call.accepted()) return;
        call.logRequest([&](STPLog& log) { fields.forInputs(FieldPrinter(log)); });
        fields.forInputs(FieldWriter{call.request()});
        if (!call.send()) return;
        fields.forOutputs(FieldReader{call.reply()});
        call.logReply([&](STPLog& log) { fields.forOutputs(FieldPrinter(log)); });
    }

private:
    static constexpr uint32_t kFlags = stp_flag::kRequest | stp_flag::kStrictNesting;
    static constexpr size_t kRow = row_of(kFlashHostCalls, Name.text);
    static constexpr auto kNames =
        field_names<FieldCodec, typename StubParameter<Parameters>::Value...>(
            kFlashHostCalls[kRow].format);

    STPSpecClass& connection_;
};
