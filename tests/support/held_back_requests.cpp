#include "support/held_back_requests.h"

#include <cstring>
#include <string>

#include "shared/stp_transport/stp_transport.h"
#include "support/scripted_connection.h"

namespace test {
namespace {

constexpr RN kHost = 1;
constexpr RN kService = 2;
constexpr uint32_t kHeaderBytes = 44;
constexpr size_t kSequenceAt = 16;
constexpr size_t kStampAt = 36;
constexpr size_t kCounterAt = 40;
// Conversations of the host: the first request's, and one for each further request.
constexpr uint32_t kFirstStamp = 8 << 16;
constexpr uint32_t kLaterStamps = 7 << 16;

std::string packet(uint32_t reply_to, STPPacketType type, uint32_t flags, uint32_t stamp,
                   uint32_t counter, const std::string& body) {
    std::string bytes = words({kHeaderBytes, static_cast<uint32_t>(body.size()), kHost, kService, 0,
                               reply_to, static_cast<uint32_t>(type), 0, flags, stamp, counter}) +
                        body;
    bytes.resize((bytes.size() + 3) / 4 * 4, '\0');
    return bytes;
}

std::string request(uint32_t stamp, uint32_t number) {
    return packet(0, STPPacketType::Ascii, stp_flag::kConversationBound, stamp, 1,
                  std::to_string(number));
}

uint32_t word_at(const std::string& bytes, size_t offset) {
    uint32_t value = 0;
    if (bytes.size() >= offset + sizeof value) std::memcpy(&value, &bytes[offset], sizeof value);
    return value;
}

// Takes each request that the nesting rules let through, as a connection end does.
class Chain final : public ResponseListener {
public:
    Chain(RawPeer& peer, uint32_t count) : peer_(peer), count_(count) {
        transport_.addListener(kHost, kService, this, STPPacketType::Ascii);
    }
    Chain(const Chain&) = delete;
    Chain& operator=(const Chain&) = delete;
    ~Chain() { transport_.removeListener(this); }

    bool handleMessage(STPMessage& message, bool /*soleConsumer*/) override {
        if (!transport_.canDeliver(message)) return false;
        STPTransport::enterMessage(message.header);
        order.push_back(static_cast<uint32_t>(std::stoul(std::string(message.getBody()))));
        if (!failed) callHost();
        STPTransport::leaveMessage();
        return true;
    }
    const char* getName() override { return "chain"; }
    const char* getMessageName(const STPMessage& /*message*/) override { return nullptr; }

    std::vector<uint32_t> order;
    bool failed = false;

private:
    void callHost() {
        const STPMessagePtr call =
            transport_.createMessage(kService, kHost, STPPacketType::Ascii, 0,
                                     stp_flag::kRequest | stp_flag::kStrictNesting);
        const int32_t sequence = transport_.sendMessage(*call, &host_);
        failed = sequence == 0 || !transport_.awaitResponse(sequence, &host_, nullptr);
    }

    // The host's turn: it answers the call and, the first time, sends all the other requests
    // before the answer.
    void answer() {
        const std::string call = peer_.take();
        std::string bytes;
        if (!sentRest_) {
            sentRest_ = true;
            for (uint32_t number = 1; number <= count_; ++number) {
                bytes += request(kLaterStamps | number, number);
            }
        }
        bytes += packet(word_at(call, kSequenceAt), STPPacketType::Reply, 0,
                        word_at(call, kStampAt), word_at(call, kCounterAt), "");
        peer_.send(bytes);
    }

    RawPeer& peer_;
    STPTransport& transport_ = *peer_.transport;
    uint32_t count_ = 0;
    bool sentRest_ = false;
    ActingRetryHandler host_{[this] { answer(); }};
};

}  // namespace

std::vector<uint32_t> chain_held_back_requests(uint32_t count) {
    RawPeer peer;
    Chain chain(peer, count);
    peer.send(request(kFirstStamp, 0));
    if (chain.failed) return {};
    return std::move(chain.order);
}

}  // namespace test
