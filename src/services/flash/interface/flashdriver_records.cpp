#include "services/flash/interface/flashdriver_records.h"

#include "services/flash/interface/flashdriver_fields.h"

namespace {

// These hand `visit` the name and value of each field, in the order in which they travel.

void for_each_einfo_field(auto& error, auto visit) {
    visit("id", error.id);
    visit("str", error.str);
}

void for_each_agent_field(auto& agent, auto visit) {
    visit("start_addr", agent.start_addr);
    visit("finish_addr", agent.finish_addr);
    visit("agent_size", agent.agent_size);
    visit("safe_begin", agent.safe_begin);
    visit("safe_length", agent.safe_length);
    visit("wait_cycle_begin_off", agent.wait_cycle_begin_off);
    visit("wait_cycle_size", agent.wait_cycle_size);
    visit("timeout_ms", agent.timeout_ms);
}

}  // namespace

template <class T>
void FlashDriver_array_encode(const FlashDriver_array<T>& array, STPMessage& message) {
    const std::span<const T> elements = array.elements();
    const auto count = static_cast<int32_t>(elements.size());
    message.printNamedNum("count", count);
    message.printNamedArrayStart("data", count);
    message.printHexElements(elements);
    message.printArrayEnd();
}

template <class T>
void FlashDriver_array_decode(FlashDriver_array<T>& array, STPMessage& message) {
    array.count = static_cast<int32_t>(message.parseNamedNum("count"));
    STPAsciiScope outer = 0;
    array.data.resize(std::max(message.parseNamedArrayStart(outer, "data"), 0));
    // Elements that were announced and not sent must not reach the flash as zeros.
    array.data.resize(message.parseNumElements(std::span<T>(array.data)));
    message.parseArrayEnd(outer);
    array.count = static_cast<int32_t>(array.elements().size());
}

template <class T>
void FlashDriver_array_print(const FlashDriver_array<T>& array, STPLog& log) {
    log.append("{count:");
    log.appendHex(array.count, false);
    log.append(" data:");
    for (const T element : array.elements()) {
        if (log.isFull()) break;
        log.appendHex(element, true);
    }
    log.append("}");
}

template void FlashDriver_array_encode(const FlashDriver_u8_array&, STPMessage&);
template void FlashDriver_array_encode(const FlashDriver_u16_array&, STPMessage&);
template void FlashDriver_array_encode(const FlashDriver_u32_array&, STPMessage&);
template void FlashDriver_array_decode(FlashDriver_u8_array&, STPMessage&);
template void FlashDriver_array_decode(FlashDriver_u16_array&, STPMessage&);
template void FlashDriver_array_decode(FlashDriver_u32_array&, STPMessage&);
template void FlashDriver_array_print(const FlashDriver_u8_array&, STPLog&);
template void FlashDriver_array_print(const FlashDriver_u16_array&, STPLog&);
template void FlashDriver_array_print(const FlashDriver_u32_array&, STPLog&);

void FlashDriver_einfo_init(FlashDriver_einfo& error) {
    error = {};
}

void FlashDriver_einfo_free(FlashDriver_einfo& error) {
    error.str.reset();
}

void FlashDriver_einfo_encode(const FlashDriver_einfo& error, STPMessage& message) {
    for_each_einfo_field(error, FieldWriter{message});
}

void FlashDriver_einfo_decode(FlashDriver_einfo& error, STPMessage& message) {
    for_each_einfo_field(error, FieldReader{message});
}

void FlashDriver_einfo_print(const FlashDriver_einfo& error, STPLog& log) {
    log.append("{");
    for_each_einfo_field(error, FieldPrinter(log, " "));
    log.append("}");
}

void FlashDriver_agent_init(FlashDriver_agent& agent) {
    agent = {.start_addr = agent.start_addr,
             .finish_addr = agent.finish_addr,
             .safe_begin = agent.safe_begin};
}

void FlashDriver_agent_encode(const FlashDriver_agent& agent, STPMessage& message) {
    for_each_agent_field(agent, FieldWriter{message});
}

void FlashDriver_agent_decode(FlashDriver_agent& agent, STPMessage& message) {
    for_each_agent_field(agent, FieldReader{message});
}

void FlashDriver_agent_print(const FlashDriver_agent& agent, STPLog& log) {
    log.append("{");
    for_each_agent_field(agent, FieldPrinter(log, " "));
    log.append("}");
}

void FlashDriver_address_encode(const gadr& address, STPMessage& message) {
    message.printLnum(gadr_to_u64(address));
}

void FlashDriver_address_decode(gadr& address, STPMessage& message) {
    address = gadr_from_u64(message.parseLnum());
}

void FlashDriver_address_print(const gadr& address, STPLog& log) {
    FlashDriver_address_print_value(gadr_to_u64(address), log);
}

void FlashDriver_address_print_value(uint64_t address, STPLog& log) {
    const gadr halves = gadr_from_u64(address);
    log.appendf("%.8x%.8x", halves.hi, halves.lo);
}

void FlashDriver_address_print_short(const gadr& address, STPLog& log) {
    log.appendf("%x%x", address.hi, address.lo);
}

void FlashDriver_address_marshal(const gadr& address, MarshalBuffer& buffer) {
    buffer.putU32(address.lo);
    buffer.putU32(address.hi);
}

void FlashDriver_address_marshal_copy(gadr address, MarshalBuffer& buffer) {
    FlashDriver_address_marshal(address, buffer);
}

void FlashDriver_address_unmarshal(gadr& address, MarshalBuffer& buffer) {
    address.lo = buffer.getU32();
    address.hi = buffer.getU32();
}
