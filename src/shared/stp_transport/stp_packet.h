// The packet format: a header of little-endian words, the body, padding to a whole word, and a
// closing zero word.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>

// A routing number names one end of a virtual connection on a transport.
using RN = int32_t;

enum class STPPacketType : int32_t {
    Reply = -1,
    Invalid = 0,
    Ignored = 4,
    Sync = 5,
    Channel = 6,
    Control = 12,
    Command = 13,
    Ascii = 14,
    Binary = 15,
};

// Bits of a header's flags word and of a message table's flags column.
namespace stp_flag {
inline constexpr uint32_t kRequest = 0x1;
inline constexpr uint32_t kOneWay = 0x2;
inline constexpr uint32_t kConversationBound = 0x4;
inline constexpr uint32_t kAlwaysDeliverable = 0x10;
inline constexpr uint32_t kStrictNesting = 0x40;
inline constexpr uint32_t kForeground = 0x80;     // tables only
inline constexpr uint32_t kUnlogged = 0x100;      // tables only
inline constexpr uint32_t kLowWordFirst = 0x200;  // headers only
}  // namespace stp_flag

// In a header: the body begins with the message's name, which stands in for the id.
// In a send table: the peer does not receive the message.
inline constexpr int32_t kNoMessageId = -1;

struct STPPacketHeader {
    uint32_t headerLength = 0;
    uint32_t bodyLength = 0;
    RN source = 0;
    RN destination = 0;
    int32_t sequence = 0;
    int32_t replyTo = 0;
    STPPacketType type = STPPacketType::Invalid;
    int32_t id = 0;
    uint32_t flags = 0;
    uint32_t stamp = 0;    // origin in the high half, conversation in the low half
    uint32_t counter = 0;  // position within the conversation
};

inline constexpr uint32_t kPacketHeaderLength = 44;
static_assert(sizeof(STPPacketHeader) == kPacketHeaderLength);

// The header word that starts `offset` bytes into `bytes`, read as the little-endian word it is on
// every system.
inline uint32_t packet_header_word(const char* bytes, size_t offset) {
    uint32_t word = 0;
    for (size_t byte = 0; byte < sizeof word; ++byte) {
        word |= uint32_t{static_cast<unsigned char>(bytes[offset + byte])} << (CHAR_BIT * byte);
    }
    return word;
}
