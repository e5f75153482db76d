// The composite fields of FlashDriver messages and their codecs. A codec handles what is inside
// the record's braces; the caller opens and closes them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "shared/gadr.h"
#include "shared/gen_alloc.h"

class MarshalBuffer;
class STPLog;
class STPMessage;

// ---- Counted arrays of uint8_t, uint16_t or uint32_t

template <class T>
struct FlashDriver_array {
    static FlashDriver_array copyOf(std::span<const T> source) {
        return {static_cast<int32_t>(source.size()), {source.begin(), source.end()}};
    }

    // The first `count` elements, but never more than there are.
    std::span<const T> elements() const {
        return {data.data(), std::min<size_t>(std::max(count, 0), data.size())};
    }

    int32_t count = 0;
    std::vector<T> data;
};

template <class T>
void FlashDriver_array_init(FlashDriver_array<T>& array) {
    array = {};
}

template <class T>
void FlashDriver_array_free(FlashDriver_array<T>& array) {
    array.data = std::vector<T>();
}

template <class T>
void FlashDriver_array_encode(const FlashDriver_array<T>& array, STPMessage& message);
// `count` is cut to the elements that the message really holds.
template <class T>
void FlashDriver_array_decode(FlashDriver_array<T>& array, STPMessage& message);
template <class T>
void FlashDriver_array_print(const FlashDriver_array<T>& array, STPLog& log);

using FlashDriver_u8_array = FlashDriver_array<uint8_t>;
inline constexpr auto FlashDriver_u8_array_init = FlashDriver_array_init<uint8_t>;
inline constexpr auto FlashDriver_u8_array_free = FlashDriver_array_free<uint8_t>;
inline constexpr auto FlashDriver_u8_array_encode = FlashDriver_array_encode<uint8_t>;
inline constexpr auto FlashDriver_u8_array_decode = FlashDriver_array_decode<uint8_t>;
inline constexpr auto FlashDriver_u8_array_print = FlashDriver_array_print<uint8_t>;

using FlashDriver_u16_array = FlashDriver_array<uint16_t>;
inline constexpr auto FlashDriver_u16_array_init = FlashDriver_array_init<uint16_t>;
inline constexpr auto FlashDriver_u16_array_free = FlashDriver_array_free<uint16_t>;
inline constexpr auto FlashDriver_u16_array_encode = FlashDriver_array_encode<uint16_t>;
inline constexpr auto FlashDriver_u16_array_decode = FlashDriver_array_decode<uint16_t>;
inline constexpr auto FlashDriver_u16_array_print = FlashDriver_array_print<uint16_t>;

using FlashDriver_u32_array = FlashDriver_array<uint32_t>;
inline constexpr auto FlashDriver_u32_array_init = FlashDriver_array_init<uint32_t>;
inline constexpr auto FlashDriver_u32_array_free = FlashDriver_array_free<uint32_t>;
inline constexpr auto FlashDriver_u32_array_encode = FlashDriver_array_encode<uint32_t>;
inline constexpr auto FlashDriver_u32_array_decode = FlashDriver_array_decode<uint32_t>;
inline constexpr auto FlashDriver_u32_array_print = FlashDriver_array_print<uint32_t>;

// ---- The error record

struct FlashDriver_einfo {
    int32_t id = 0;
    HookText str;  // may be null
};

void FlashDriver_einfo_init(FlashDriver_einfo& error);
void FlashDriver_einfo_free(FlashDriver_einfo& error);
void FlashDriver_einfo_encode(const FlashDriver_einfo& error, STPMessage& message);
void FlashDriver_einfo_decode(FlashDriver_einfo& error, STPMessage& message);
void FlashDriver_einfo_print(const FlashDriver_einfo& error, STPLog& log);

// ---- One run of a programming agent

struct FlashDriver_agent {
    gadr start_addr;
    gadr finish_addr;
    uint32_t agent_size = 0;
    gadr safe_begin;
    uint32_t safe_length = 0;
    uint32_t wait_cycle_begin_off = 0;
    uint32_t wait_cycle_size = 0;
    uint32_t timeout_ms = 0;
};

// Leaves the addresses as they are.
void FlashDriver_agent_init(FlashDriver_agent& agent);
void FlashDriver_agent_encode(const FlashDriver_agent& agent, STPMessage& message);
void FlashDriver_agent_decode(FlashDriver_agent& agent, STPMessage& message);
void FlashDriver_agent_print(const FlashDriver_agent& agent, STPLog& log);

// ---- Target addresses: a record of one unnamed 64-bit number

void FlashDriver_address_encode(const gadr& address, STPMessage& message);
void FlashDriver_address_decode(gadr& address, STPMessage& message);
void FlashDriver_address_print(const gadr& address, STPLog& log);
void FlashDriver_address_print_value(uint64_t address, STPLog& log);
void FlashDriver_address_print_short(const gadr& address, STPLog& log);

// The binary form: the low half, then the high half.
void FlashDriver_address_marshal(const gadr& address, MarshalBuffer& buffer);
void FlashDriver_address_marshal_copy(gadr address, MarshalBuffer& buffer);
void FlashDriver_address_unmarshal(gadr& address, MarshalBuffer& buffer);
