#include "support/host/packet.h"

#include <bit>
#include <cstring>

#include "support/host/fields.h"

namespace test {
namespace {

struct Header {
    uint32_t header_length, body_length, source, destination, sequence, reply_to;
    int32_t type, id;
    uint32_t flags, stamp, counter;
};
static_assert(sizeof(Header) == 44 && std::endian::native == std::endian::little);

constexpr size_t kWord = 4;

size_t with_ending(size_t content) {
    return (content + kWord - 1) / kWord * kWord + kWord;
}

}  // namespace

std::string Packet::bytes() const {
    const auto length = static_cast<uint32_t>(with_ending(body.size()));
    const Header header{sizeof header, length, source, destination, sequence, reply_to,
                        type,          id,     flags,  stamp,       counter};
    std::string result(sizeof header + length, '\0');
    std::memcpy(result.data(), &header, sizeof header);
    body.copy(result.data() + sizeof header, body.size());
    return result;
}

std::optional<Packet> Packet::take(std::string_view& stream) {
    Header h{};
    if (stream.size() < sizeof h) return std::nullopt;
    std::memcpy(&h, stream.data(), sizeof h);
    if (h.header_length != sizeof h || h.body_length < kWord || h.body_length % kWord != 0) {
        throw ProtocolError("invalid packet header");
    }
    if (stream.size() - sizeof h < h.body_length) return std::nullopt;

    std::string_view body = stream.substr(sizeof h, h.body_length);
    stream.remove_prefix(sizeof h + h.body_length);
    if (!body.ends_with(std::string_view("\0\0\0\0", kWord))) {
        throw ProtocolError("packet without its closing zero word");
    }
    body.remove_suffix(kWord);
    if (h.type != kBinary) body = body.substr(0, body.find('\0'));
    return Packet{h.source, h.destination, h.sequence, h.reply_to, h.type,
                  h.id,     h.flags,       h.stamp,    h.counter,  std::string(body)};
}

}  // namespace test
