#include "shared/stp_transport/stp_message.h"

#include <algorithm>
#include <cstring>

namespace {

// Holds the header and the body of a typical host call without growing.
constexpr int32_t kInitialCapacity = 256;

}  // namespace

STPMessage::STPMessage(RN source, RN destination, STPPacketType type, int32_t id, int32_t replyTo,
                       uint32_t flags, uint32_t stamp, uint32_t counter)
    : MarshalBuffer(kInitialCapacity),
      header{.headerLength = kPacketHeaderLength,
             .source = source,
             .destination = destination,
             .replyTo = replyTo,
             .type = type,
             .id = id,
             .flags = flags,
             .stamp = stamp,
             .counter = counter} {
    seekWrite(kPacketHeaderLength);
    setLowWordFirst(flags & stp_flag::kLowWordFirst);
}

STPMessage::STPMessage(const char* packet, uint32_t headerLength, uint32_t bodyLength)
    : MarshalBuffer(packet, size_t{headerLength} + bodyLength),
      asciiScan_(headerLength),
      tags_{.scan = headerLength, .end = size()} {
    std::memcpy(static_cast<void*>(&header), packet, std::min(headerLength, kPacketHeaderLength));
    setLowWordFirst(header.flags & stp_flag::kLowWordFirst);
    seekRead(headerLength);
}

STPMessage STPMessage::named(const char* messageName) {
    STPMessage message(0, 0, STPPacketType::Invalid, 0, 0, 0, 0, 0);
    if (messageName && *messageName) message.printWord(messageName);
    return message;
}

STPMessage STPMessage::fromText(std::string_view text) {
    STPMessage message(kInitialCapacity);
    message.putText(text);
    message.putU32(0);
    return message;
}

void STPMessage::writeHeaderWithSeq(int32_t sequence) {
    header.sequence = sequence;
    if (size() != closedSize_) {
        putU32(0);
        closedSize_ = size();
    }
    writeHeader();
}

void STPMessage::writeHeader() {
    header.headerLength = kPacketHeaderLength;
    header.bodyLength = static_cast<uint32_t>(size() - kPacketHeaderLength);

    // The header is plain words whatever the body's word order.
    setLowWordFirst(false);
    size_t offset = 0;
    putArrayAt(offset, &header, kPacketHeaderLength / kWordSize, kWordSize);
    setLowWordFirst(header.flags & stp_flag::kLowWordFirst);
}
