// The host's own framing of the byte stream: eleven little-endian words, then the body.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace test {

struct Packet {
    static constexpr int32_t kControl = 12;
    static constexpr int32_t kCommand = 13;
    static constexpr int32_t kAscii = 14;
    static constexpr int32_t kBinary = 15;
    static constexpr int32_t kReply = -1;

    static constexpr int32_t kNegotiateId = 1;
    static constexpr int32_t kInterfaceId = 2;
    static constexpr int32_t kSyncId = 3;
    // The receiver goes by the first word of the body.
    static constexpr int32_t kNoId = -1;

    static constexpr uint32_t kWantsReply = 0x1;
    static constexpr uint32_t kOneWay = 0x2;
    static constexpr uint32_t kStrictNesting = 0x40;

    static constexpr uint32_t kHostRn = 1;
    static constexpr uint32_t kServiceRn = 2;

    uint32_t source = kHostRn;
    uint32_t destination = kServiceRn;
    uint32_t sequence = 0;
    uint32_t reply_to = 0;
    int32_t type = kAscii;
    int32_t id = kNoId;
    uint32_t flags = 0;
    uint32_t stamp = 0;
    uint32_t counter = 0;
    // Without the padding and the closing zero word.
    std::string body{};

    std::string bytes() const;

    // Cuts the first packet off `stream`; none while it is incomplete. Throws ProtocolError.
    static std::optional<Packet> take(std::string_view& stream);
};

}  // namespace test
