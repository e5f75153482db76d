// Moving a transport's bytes over its socket, and waiting until that is possible.
#include "shared/stp_transport/stp_transport.h"

#include <algorithm>
#include <chrono>

#include "shared/gen_fdset.h"

namespace {

using platform::SocketError;

// Caps one send call. With 3 MiB queued, at least three calls are needed, and the rest stays in
// output_ between them.
constexpr size_t kLargestSend = 1024 * 1024;
constexpr size_t kLeastRoomToReceive = 1024;

// An error record does not own its text, so each reason is joined to both prefixes here.
struct FailureTexts {
    SocketError error = {};
    const char* on_write = nullptr;
    const char* on_read = nullptr;
};

#define READ_FAILED "[handleRead] read failed, closing connection, caused by: "
// Expands to two initializers, on_write and on_read, joined from literals at compile time.
// REASON("Not connected") gives "[handleWrite]: Not connected" and the read prefix followed by
// "Not connected".
#define REASON(text) "[handleWrite]: " text, READ_FAILED text

constexpr FailureTexts kFailures[] = {
    {SocketError::Interrupted, REASON("Call cancelled")},
    {SocketError::AccessDenied, REASON("Cannot broadcast")},
    {SocketError::BadAddress, REASON("Page fault")},
    {SocketError::InvalidArgument, REASON("Socket is not bound")},
    {SocketError::WouldBlock, REASON("Call would block")},
    {SocketError::InProgress, REASON("Call in progress")},
    {SocketError::NotASocket, REASON("Not a valid socket")},
    {SocketError::MessageTooLong, REASON("Too big for message-type socket")},
    {SocketError::NotSupported, REASON("Operation not supported")},
    {SocketError::NetworkDown, REASON("Network subsystem has failed")},
    {SocketError::NetworkReset, REASON("Keep-alive failed")},
    {SocketError::ConnectionAborted, REASON("Virtual circuit terminated")},
    {SocketError::ConnectionReset, REASON("Virtual circuit reset")},
    {SocketError::NoBufferSpace, REASON("No buffer space is available")},
    {SocketError::NotConnected, REASON("Not connected")},
    {SocketError::ShutDown, REASON("The socket has been shut down")},
    {SocketError::TimedOut, REASON("Low-level timeout failure")},
    {SocketError::HostUnreachable, REASON("Host unreachable")},
    {SocketError::NotStarted, REASON("WSA not initialized")},
};
constexpr FailureTexts kOtherFailure = {
    {}, "[handleWrite]: write failed", READ_FAILED "Unknown error type"};

#undef REASON
#undef READ_FAILED

// Has to be called before another socket call can change the last error. The reference is to a
// constant of static lifetime, so its texts may be kept in an error record.
const FailureTexts& last_failure() {
    const auto* known =
        std::ranges::find(kFailures, platform::last_socket_error(), &FailureTexts::error);
    return known == std::end(kFailures) ? kOtherFailure : *known;
}

bool last_error_is(SocketError error) {
    return platform::last_socket_error() == error;
}

std::chrono::milliseconds wait_limit(int32_t milliseconds) {
    // A negative timeout becomes 0, a mere poll, not an endless wait.
    return std::chrono::milliseconds(std::max(milliseconds, 0));
}

}  // namespace

void STPTransport::sendToSocket() {
    // Needs bytes in output_, since a result of 0 is taken to mean that the peer has closed.
    const int64_t sent =
        platform::send_to_socket(socket_, output_.begin(), std::min(output_.size(), kLargestSend));
    if (sent > 0) {
        // The system may take fewer bytes than offered, so only those sent are removed. On
        // WouldBlock nothing is removed, and the same bytes are offered again next time.
        output_.consume(static_cast<size_t>(sent));
        error_ = {};
    } else if (sent == 0) {
        dropConnection(STPErrorCode::PeerClosed, "[handleWrite]: peer has closed connection");
    } else if (!last_error_is(SocketError::WouldBlock)) {
        dropConnection(STPErrorCode::Failed, last_failure().on_write);
    }
}

// False when the connection has been lost.
bool STPTransport::receiveFromSocket() {
    // Room is made first, so that the receive call is never offered an empty buffer, whose result
    // of 0 would look like a closed peer.
    if (!reserveInput(kLeastRoomToReceive)) return false;
    const int64_t received = platform::receive_from_socket(socket_, input_.end(), input_.room());
    if (received > 0) {
        commitInput(static_cast<size_t>(received));
    } else if (received == 0) {
        dropConnection(STPErrorCode::PeerClosed, "[handleRead]: peer has closed connection");
    } else if (!last_error_is(SocketError::WouldBlock)) {
        dropConnection(STPErrorCode::Failed, last_failure().on_read);
    }
    // True means still connected, not that bytes came in: WouldBlock ends here too.
    return connected_;
}

void STPTransport::serveReadiness(uint32_t ready) {
    if (ready & platform::kSocketWritable) handleWrite();
    // Reading a dead transport would only wipe the reason why the write failed.
    if ((ready & platform::kSocketReadable) && !isDead()) handleRead();
}

void STPTransport::serviceSocket(int32_t timeoutMs) {
    if (hasBufferedWork()) {
        processReadBuffer();
        // Processing runs handlers, which may have closed the transport.
        if (isDead()) return;
        // Work was done in this pass, so the socket is only polled and the caller is not held up.
        timeoutMs = 0;
    }
    platform::SocketWatch watch{getFD(), platform::kSocketReadable};
    // A connected socket is writable most of the time, so asking for this with nothing to send
    // would end each wait at once.
    if (hasPendingOutput()) watch.wanted |= platform::kSocketWritable;

    if (platform::wait_for_sockets({&watch, 1}, wait_limit(timeoutMs)) >= 0) {
        // A wait that was interrupted skips this and counts as a pass without events, not as a
        // failure.
        serveReadiness(watch.ready);
    } else if (!last_error_is(SocketError::Interrupted)) {
        dropConnection(STPErrorCode::Failed, "[serviceOnce]: select error, closing connection");
    }
}

void STPTransport::serviceFirst(int32_t timeoutMs, const std::set<STPTransport*>& transports,
                                STPError* error) {
    report_to(error, {});
    // Handlers may release transports, change the caller's set and come back here.
    const std::vector<Ref<STPTransport>> served(transports.begin(), transports.end());
    for (const Ref<STPTransport>& transport : served) {
        // One dead transport ends the whole call before any waiting. Those ahead of it in the list
        // may already have had their buffers processed.
        if (transport->isDead()) {
            report_to(error,
                      {"[serviceFirst]: not bound and not listening.", STPErrorCode::Failed});
            return;
        }
        if (transport->hasBufferedWork()) {
            transport->processReadBuffer();
            // Buffered work on a single transport turns the shared wait into a poll for all of
            // them.
            timeoutMs = 0;
        }
    }

    gen_fdset set;
    for (const Ref<STPTransport>& transport : served) {
        // A transport without a socket has nothing to wait on. Its share was the buffer pass
        // above.
        if (transport->getFD() == platform::kNoSocket) continue;
        gen_fdset_add(transport->getFD(), set,
                      (transport->wantsRead() ? platform::kSocketReadable : 0) |
                          (transport->hasPendingOutput() ? platform::kSocketWritable : 0));
    }
    if (gen_fdset_wait(set, wait_limit(timeoutMs)) < 0 &&
        !last_error_is(SocketError::Interrupted)) {
        report_to(error, {"[serviceFirst]: select error", STPErrorCode::Failed});
    }
    for (const Ref<STPTransport>& transport : served) {
        // Earlier handlers in this loop may have changed this transport, so its socket is asked
        // for again here. A mask of 0 makes serveReadiness() do nothing.
        transport->serveReadiness(gen_fdset_isready(
            transport->getFD(), set, platform::kSocketReadable | platform::kSocketWritable));
    }
}
