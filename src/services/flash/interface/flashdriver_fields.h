// How a value of each C++ type travels as a named field and appears in the protocol log.
#pragma once

#include <concepts>
#include <cstdint>
#include <string_view>

#include "services/flash/interface/flashdriver_records.h"
#include "shared/stp_transport/stp_fields.h"
#include "shared/stp_transport/stp_log.h"
#include "shared/stp_transport/stp_message.h"

// kType is how the type's text in a format string begins.
template <class T>
struct FieldCodec;

// Flags, and numbers of up to 32 bits.
template <std::integral T>
struct FieldCodec<T> {
    static constexpr std::string_view kType = "%num%";
    static void write(STPMessage& message, std::string_view name, T value) {
        message.printNamedNum(name, static_cast<uint32_t>(value));
    }
    static void read(STPMessage& message, std::string_view name, T& value) {
        value = static_cast<T>(message.parseNamedNum(name));
    }
    static void print(STPLog& log, T value) { log.appendHex(static_cast<uint32_t>(value), false); }
};

template <>
struct FieldCodec<uint64_t> {
    static constexpr std::string_view kType = "%lnum%";
    static void write(STPMessage& message, std::string_view name, uint64_t value) {
        message.printNamedLnum(name, value);
    }
    static void read(STPMessage& message, std::string_view name, uint64_t& value) {
        value = message.parseNamedLnum(name);
    }
    static void print(STPLog& log, uint64_t value) { log.appendHex64(value, false); }
};

template <>
struct FieldCodec<const char*> {
    static constexpr std::string_view kType = "%str%";
    static void write(STPMessage& message, std::string_view name, const char* text) {
        message.printNamedString(name, text);
    }
    static void print(STPLog& log, const char* text) { log.appendf("\"%s\"", text ? text : ""); }
};

template <>
struct FieldCodec<HookText> {
    using Borrowed = FieldCodec<const char*>;
    static constexpr std::string_view kType = Borrowed::kType;
    static void write(STPMessage& message, std::string_view name, const HookText& text) {
        Borrowed::write(message, name, text.get());
    }
    static void read(STPMessage& message, std::string_view name, HookText& text) {
        text = message.parseNamedString(name);
    }
    static void print(STPLog& log, const HookText& text) { Borrowed::print(log, text.get()); }
};

template <class Record, void Encode(const Record&, STPMessage&), void Decode(Record&, STPMessage&),
          void Print(const Record&, STPLog&)>
struct RecordCodec {
    static void write(STPMessage& message, std::string_view name, const Record& record) {
        message.printNamedStructStart(name);
        Encode(record, message);
        message.printStructEnd();
    }
    static void read(STPMessage& message, std::string_view name, Record& record) {
        STPAsciiScope outer = 0;
        message.parseNamedStructStart(outer, name);
        Decode(record, message);
        message.parseStructEnd(outer);
    }
    static void print(STPLog& log, const Record& record) { Print(record, log); }
};

template <>
struct FieldCodec<gadr> : RecordCodec<gadr, FlashDriver_address_encode, FlashDriver_address_decode,
                                      FlashDriver_address_print> {
    static constexpr std::string_view kType = "{}";
};

template <class T>
struct FieldCodec<FlashDriver_array<T>>
    : RecordCodec<FlashDriver_array<T>, FlashDriver_array_encode<T>, FlashDriver_array_decode<T>,
                  FlashDriver_array_print<T>> {
    static constexpr std::string_view kType = "{count:";
};

template <>
struct FieldCodec<FlashDriver_einfo>
    : RecordCodec<FlashDriver_einfo, FlashDriver_einfo_encode, FlashDriver_einfo_decode,
                  FlashDriver_einfo_print> {
    static constexpr std::string_view kType = "{id:";
};

template <>
struct FieldCodec<FlashDriver_agent>
    : RecordCodec<FlashDriver_agent, FlashDriver_agent_encode, FlashDriver_agent_decode,
                  FlashDriver_agent_print> {
    static constexpr std::string_view kType = "{start_addr:";
};

// The three things that are done to a list of fields, each called with a name and a value.

struct FieldWriter {
    template <class T>
    void operator()(std::string_view name, const T& value) const {
        FieldCodec<T>::write(message, name, value);
    }

    STPMessage& message;
};

// An absent field reads as 0, null or empty.
struct FieldReader {
    template <class T>
    void operator()(std::string_view name, T& value) const {
        FieldCodec<T>::read(message, name, value);
    }

    STPMessage& message;
};

using FieldPrinter = BasicFieldPrinter<FieldCodec>;
