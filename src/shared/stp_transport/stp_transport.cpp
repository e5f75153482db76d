// The transport's life, its registry, and the framing of packets in both directions.
#include "shared/stp_transport/stp_transport.h"

#include <algorithm>
#include <cstddef>

#include "platform/event_wait.h"
#include "platform/socket_library.h"
#include "shared/gen_switch.h"
#include "shared/scoped.h"
#include "shared/stp_transport/stp_packet.h"

namespace {

constexpr uint32_t kShortestHeader = 32;
constexpr uint32_t kLongestHeader = 128;
// Fewer buffered bytes than this are not worth a pass of their own.
constexpr size_t kBufferedWorkBytes = 40;
// A socket transport writes unasked once this much is queued.
constexpr size_t kEagerWriteBytes = 65536;
// With this much queued, a transport stops those that forward to it from reading.
constexpr size_t kForwardingBacklog = 10 * 1024 * 1024;

// Exists while it has an entry, so that nothing is left behind when the library is unloaded.
constinit std::map<int32_t, STPTransport*>* registry = nullptr;
constinit int32_t last_id = 0;

bool is_valid_header(uint32_t header_length, int32_t body_length) {
    return header_length >= kShortestHeader && header_length <= kLongestHeader &&
           header_length % MarshalBuffer::kWordSize == 0 && body_length >= 0;
}

}  // namespace

STPTransport::STPTransport(int32_t bufferSize)
    : id_(++last_id), output_(bufferSize), input_(bufferSize) {
    if (!registry) registry = new std::map<int32_t, STPTransport*>;
    registry->emplace(id_, this);
    socketsStarted_ = platform::start_sockets(platform::kSockets1_0);
}

STPTransport::~STPTransport() {
    disconnect();
    leaveForwarding();
    registry->erase(id_);
    if (registry->empty()) {
        delete std::exchange(registry, nullptr);
        freeStamps();
    }
    if (socketsStarted_) platform::stop_sockets();
}

STPTransport* STPTransport::findById(int32_t id) {
    if (!registry) return nullptr;
    const auto entry = registry->find(id);
    return entry == registry->end() ? nullptr : entry->second;
}

STPTransport* STPTransport::firstAfter(int32_t id) {
    if (!registry) return nullptr;
    const auto entry = registry->upper_bound(id);
    return entry == registry->end() ? nullptr : entry->second;
}

bool STPTransport::anyExists() {
    return registry != nullptr;
}

platform::Socket STPTransport::getFD() const {
    if (connected_) return socket_;
    return listening_ ? listenSocket_ : platform::kNoSocket;
}

bool STPTransport::hasBufferedWork() {
    if (isDead() || blockingSendDepth_ > 0) return false;
    if (input_.size() >= kBufferedWorkBytes && !waitingForRest_) return true;
    return firstDeliverable().has_value();
}

bool STPTransport::wantsRead() const {
    if (isDead()) return false;
    return loopback_ ? peerPending() != 0 : blockedBy_.empty();
}

bool STPTransport::getLastEnqueued(STPPacketType* type, int32_t* id) const {
    if (type) *type = lastEnqueuedType_;
    if (id) *id = lastEnqueuedId_;
    return lastEnqueuedType_ != STPPacketType::Invalid;
}

bool STPTransport::appendPacket(std::string_view packet) {
    const size_t padded = MarshalBuffer::wordAligned(packet.size());
    if (!output_.reserve(padded)) {
        dropConnection(STPErrorCode::Failed, "[enqueueMessage]: write buffer cannot grow");
        return false;
    }
    std::fill_n(std::copy(packet.begin(), packet.end(), output_.end()), padded - packet.size(), 0);
    output_.commit(padded);
    return true;
}

// Whatever a dead transport queued, a loopback peer could still pull, as if the link were up.
bool STPTransport::takesPackets() {
    if (!isDead()) return true;
    // The reason why it died, or else that it was closed.
    if (!error_.failed()) {
        error_ = {"[enqueueMessage]: not bound and not listening.", STPErrorCode::Failed};
    }
    return false;
}

int32_t STPTransport::enqueueMessage(STPMessage& message) {
    if (message.header.type == STPPacketType::Invalid) {
        error_ = {"[enqueueMessage]: invalid message header", STPErrorCode::Usage};
        return 0;
    }
    if (!takesPackets()) return 0;
    sequence_ = nextSequence(sequence_);
    const auto sequence = static_cast<int32_t>(sequence_);
    message.writeHeaderWithSeq(sequence);
    if (!appendPacket(message.getPacket())) return 0;

    lastEnqueuedType_ = message.header.type;
    lastEnqueuedId_ = message.header.id;
    if (hasPendingOutput() && output_.size() > kEagerWriteBytes) handleWrite();
    return sequence;
}

void STPTransport::handleWrite(STPError* error) {
    if (hasPendingOutput()) sendToSocket();
    if (output_.size() < kForwardingBacklog) releaseBlockedSources();
    report_to(error, error_);
}

int32_t STPTransport::sendAndFlush(STPMessage& message, int32_t maxWrites, STPError* error) {
    const Ref keepAlive(this);
    // A dead transport keeps the reason why it died.
    if (connected_) error_ = {};
    const int32_t sequence = enqueueMessage(message);
    if (hasPeerCallback()) {
        peerCallback_(peerId_);
    } else {
        const ScopedIncrement blocking(blockingSendDepth_);
        for (int32_t i = 0; i < maxWrites && !error_.failed() && hasPendingOutput(); ++i) {
            handleWrite();
        }
    }
    report_to(error, error_);
    return sequence;
}

void STPTransport::handleRead(STPError* error) {
    error_ = {};
    if (listening_) {
        acceptPending_ = true;
    } else if (connected_ && (loopback_ ? pullFromPeer() : receiveFromSocket())) {
        processReadBuffer(error);
        return;
    }
    report_to(error, error_);
}

bool STPTransport::reserveInput(size_t size) {
    if (input_.reserve(size)) return true;
    dropConnection(STPErrorCode::Failed, "[handleRead]: read buffer cannot grow");
    return false;
}

void STPTransport::commitInput(size_t size) {
    input_.commit(size);
    bytesReceived_ += size;
    waitingForRest_ = false;
}

void STPTransport::processReadBuffer(STPError* error) {
    const Ref keepAlive(GSwitch_IsOn(&gswitch::RefTransportForDeliver) ? this : nullptr);
    deliverDelayed();
    splitPackets();
    report_to(error, error_);
    if (!inMessage()) deliverDelayedOnAllLinks();
}

// Handlers read from this very buffer, so a packet leaves it before it is dispatched.
void STPTransport::splitPackets() {
    while (input_.size() > 0 && !waitingForRest_) {
        const char* packet = input_.begin();
        if (input_.size() < offsetof(STPPacketHeader, source)) {
            waitingForRest_ = true;
            return;
        }
        const uint32_t headerLength = packet_header_word(packet, 0);
        const auto bodyLength =
            static_cast<int32_t>(packet_header_word(packet, offsetof(STPPacketHeader, bodyLength)));
        if (!is_valid_header(headerLength, bodyLength)) {
            dropConnection(STPErrorCode::Failed, "[handleRead]: remote host sent invalid packet");
            return;
        }
        const size_t length = size_t{headerLength} + static_cast<size_t>(bodyLength);
        const size_t padded = MarshalBuffer::wordAligned(length);
        if (input_.size() < padded) {
            waitingForRest_ = true;
            return;
        }

        const auto destination =
            static_cast<RN>(packet_header_word(packet, offsetof(STPPacketHeader, destination)));
        if (STPTransport* target = forwarder_ ? forwarder_->transportFor(destination) : nullptr) {
            forwardPacket({packet, length}, *target);
            if (connected_) input_.consume(padded);
            continue;
        }
        auto message = std::make_unique<STPMessage>(packet, headerLength, bodyLength);
        input_.consume(padded);
        // What was held back while the handler ran is due now, and before any later packet.
        if (route(std::move(message))) deliverDelayed();
    }
}

void STPTransport::forwardPacket(std::string_view packet, STPTransport& target) {
    if (target.takesPackets() && target.appendPacket(packet) &&
        target.output_.size() > kForwardingBacklog) {
        blockedBy_.insert(&target);
        target.blocking_.insert(this);
    }
}

void STPTransport::releaseBlockedSources() {
    for (STPTransport* source : blocking_) source->blockedBy_.erase(this);
    blocking_.clear();
}

void STPTransport::leaveForwarding() {
    releaseBlockedSources();
    for (STPTransport* target : blockedBy_) target->blocking_.erase(this);
    blockedBy_.clear();
}

void STPTransport::serviceOnce(int32_t timeoutMs, STPError* error) {
    const Ref keepAlive(this);
    error_ = {};
    if (isDead()) {
        dropConnection(STPErrorCode::Failed, "[serviceOnce]: not bound and not listening.");
    } else if (loopback_) {
        // Nothing can be waited on here, and the peer may need the processor to answer.
        if (!wantsRead() && !hasBufferedWork()) platform::yield_processor();
        handleRead();
    } else {
        serviceSocket(timeoutMs);
    }
    report_to(error, error_);
}

void STPTransport::disconnect(STPError* error) {
    error_ = {};
    report_to(error, error_);
    if (!connected_) return;
    if (!loopback_) closeSocket(socket_, closeWithoutShutdown_);
    resetBuffers();
    peerAddress_.clear();
    peerHostAddress_.clear();
    localAddress_.clear();
    leaveForwarding();
}

void STPTransport::dropConnection(STPErrorCode code, const char* text) {
    disconnect();
    error_ = {text, code};
}

void STPTransport::resetBuffers() {
    if (!connected_) return;
    clearResponses();
    sequence_ = 1;
    socket_ = platform::kNoSocket;
    connected_ = false;
    output_.reset();
    input_.reset();
    waitingForRest_ = false;
}
