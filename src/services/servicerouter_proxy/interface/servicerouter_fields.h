// How a value of each C++ type travels as a tagged field and appears in the protocol log.
#pragma once

#include <cstdint>
#include <string_view>

#include "services/servicerouter_proxy/interface/servicerouter_records.h"
#include "services/servicerouter_proxy/interface/servicerouter_tables.h"
#include "shared/indgensys/full_paths.h"
#include "shared/stp_transport/stp_fields.h"

// A file or directory name, or null. It is sent in its absolute form.
struct FileNameField {
    // NOLINTNEXTLINE(google-explicit-constructor): senders are handed plain texts.
    FileNameField(const char* name) : text(name) {}

    const char* text = nullptr;
};

template <class T>
struct TagCodec;

template <class T, class Wire, void (STPMessage::*Put)(int32_t, Wire),
          Wire (STPMessage::*Get)(int32_t)>
struct NumberTagCodec {
    static void write(STPMessage& message, int32_t tag, T value) {
        (message.*Put)(tag, static_cast<Wire>(value));
    }
    static void read(STPMessage& message, const STPSpecClass& /*peer*/, int32_t tag, T& value) {
        value = static_cast<T>((message.*Get)(tag));
    }
    static void print(STPLog& log, T value) { log.appendHex64(static_cast<Wire>(value), false); }
};

template <>
struct TagCodec<bool>
    : NumberTagCodec<bool, uint8_t, &STPMessage::putTagU8, &STPMessage::getTagU8> {
    static constexpr std::string_view kType = "%u1%";
};

template <>
struct TagCodec<int32_t>
    : NumberTagCodec<int32_t, uint32_t, &STPMessage::putTagU32, &STPMessage::getTagU32> {
    static constexpr std::string_view kType = "%u4%";
};

template <>
struct TagCodec<uint32_t>
    : NumberTagCodec<uint32_t, uint32_t, &STPMessage::putTagU32, &STPMessage::getTagU32> {
    static constexpr std::string_view kType = "%u4%";
};

template <>
struct TagCodec<uint64_t>
    : NumberTagCodec<uint64_t, uint64_t, &STPMessage::putTagU64, &STPMessage::getTagU64> {
    static constexpr std::string_view kType = "%u8%";
};

template <>
struct TagCodec<const char*> {
    static constexpr std::string_view kType = "%str%";
    static void write(STPMessage& message, int32_t tag, const char* text) {
        message.putTagString(tag, text);
    }
    static void print(STPLog& log, const char* text) { log.appendf("\"%s\"", text ? text : ""); }
};

template <>
struct TagCodec<HookText> {
    using Borrowed = TagCodec<const char*>;
    static constexpr std::string_view kType = Borrowed::kType;
    static void write(STPMessage& message, int32_t tag, const HookText& text) {
        Borrowed::write(message, tag, text.get());
    }
    static void read(STPMessage& message, const STPSpecClass& /*peer*/, int32_t tag,
                     HookText& text) {
        text = message.getTagString(tag);
    }
    static void print(STPLog& log, const HookText& text) { Borrowed::print(log, text.get()); }
};

template <>
struct TagCodec<FileNameField> {
    static constexpr std::string_view kType = "%fn%";
    static void write(STPMessage& message, int32_t tag, FileNameField name) {
        TagCodec<HookText>::write(message, tag, gen_abspath(name.text));
    }
    static void print(STPLog& log, FileNameField name) {
        TagCodec<const char*>::print(log, name.text);
    }
};

template <class Record, void Encode(const Record&, STPMessage&),
          void Decode(Record&, STPMessage&, const STPSpecClass&),
          void Print(const Record&, STPLog&)>
struct RecordTagCodec {
    static void write(STPMessage& message, int32_t tag, const Record& record) {
        size_t position = 0;
        message.beginTagStruct(tag, position);
        Encode(record, message);
        message.endTagStruct(position);
    }
    static void read(STPMessage& message, const STPSpecClass& peer, int32_t tag, Record& record) {
        STPTagRegion outer;
        message.enterTagStruct(tag, outer);
        Decode(record, message, peer);
        message.leaveTagStruct(outer);
    }
    static void print(STPLog& log, const Record& record) { Print(record, log); }
};

template <>
struct TagCodec<ConnectedPluginInfo>
    : RecordTagCodec<ConnectedPluginInfo, ServiceRouter_ConnectedPluginInfo_encode,
                     ServiceRouter_ConnectedPluginInfo_decode,
                     ServiceRouter_ConnectedPluginInfo_print> {};

template <class T>
struct TagCodec<ServiceRouter_array<T>>
    : RecordTagCodec<ServiceRouter_array<T>, ServiceRouter_array_encode<T>,
                     ServiceRouter_array_decode<T>, ServiceRouter_array_print<T>> {
    static constexpr std::string_view kType = "{count:";
};

// The three things that are done to a list of fields, each called with a name and a value.

struct TagWriter {
    template <class T>
    void operator()(std::string_view name, const T& value) const {
        TagCodec<T>::write(message, router_tag(name), value);
    }

    STPMessage& message;
};

// Gives 0, null or empty for an absent field, as for one that the router has no tag for.
struct TagReader {
    template <class T>
    void operator()(std::string_view name, T& value) const {
        TagCodec<T>::read(message, peer, peer.peerTag(router_tag(name)), value);
    }

    STPMessage& message;
    const STPSpecClass& peer;
};

using TagPrinter = BasicFieldPrinter<TagCodec>;
