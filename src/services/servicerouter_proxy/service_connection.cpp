/*
 * Sets up and ends the socket that joins two services directly, beside the router. On the
 * requester's side DirectConnectWait listens, takes in arrivals and hands over the one whose first
 * packet carries the expected numbers; the listener object then passes readable data to its
 * transport. ServiceConnectionRecord holds a connection together with what carries it and takes
 * them down in order. ServiceConnRetryHandler ends a wait early once its connection is down. The
 * waiting here is done by polling, so an arrival is looked at again on each round until it can be
 * judged.
 */
#include "services/servicerouter_proxy/service_connection.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <utility>

#include "platform/socket_owner.h"
#include "platform/socket_peek.h"
#include "services/servicerouter_proxy/servicerouter_proxy.h"
#include "shared/gen_exit.h"
#include "shared/gen_format.h"
#include "shared/qvxlog.h"

namespace {

constexpr STPError kStranger = {"[DirectConnect]: Closed a client that the router did not announce",
                                STPErrorCode::Failed};
constexpr STPError kOwnerUnknown = {
    "[DirectConnect]: Closed a client of this machine whose user the system does not tell",
    STPErrorCode::Failed};

// An accept counts as good only without an error. Otherwise the line gains the code and, if there
// is one, the text: "Failed to accept direct connection: Error code N: text".
std::string describe_accept(bool accepted, const STPError& error) {
    if (accepted && !error.failed()) return "Accepted direct connection";
    std::string line = "Failed to accept direct connection";
    if (error.failed()) {
        line += format_text(": Error code %d", static_cast<int32_t>(error.code));
        if (*error.text) line += format_text(": %s", error.text);
    }
    return line;
}

}  // namespace

// Ends the process if the object is destroyed while references are counted, since their holders
// would be left with a dangling pointer. Destruction has to come through release.
DirectConnect_STPSocketListener::~DirectConnect_STPSocketListener() {
    if (refCount_ != 0) {
        gen_error_exit(kExitFatal, "Improper use of reference counting on DirectConnect object.\n");
    }
}

void DirectConnect_STPSocketListener::release() {
    if (--refCount_ <= 0) delete this;
}

void DirectConnect_STPSocketListener::onReadable() {
    // A handler may drop the connection, and even release the proxy.
    addRef();
    // Takes over the reference just added and gives it back on return. That may delete this
    // object, so nothing may use it after the read.
    const DirectListenerPtr keepAlive(this);
    getTransport()->handleRead();
}

std::unique_ptr<DirectConnectWait> DirectConnectWait::listen(int32_t* port, bool loopbackOnly) {
    STPError error;
    const platform::Socket listener = STPTransport::getListenSocket(port, &error, loopbackOnly);
    if (error.failed()) return nullptr;
    return std::unique_ptr<DirectConnectWait>(new DirectConnectWait(listener));
}

// Closes the clients that were never chosen. A socket that awaitServer returned has left the list
// and belongs to its caller.
DirectConnectWait::~DirectConnectWait() {
    for (const platform::Socket client : clients_) STPTransport::closeSocket(client, false);
    STPTransport::closeSocket(listener_, false);
}

// True means only that a client got past the check of its owner; its first packet has not been
// judged yet.
bool DirectConnectWait::anyoneCame(const ServiceRouter_Proxy& proxy) {
    acceptArrivals(proxy);
    return !clients_.empty();
}

bool DirectConnectWait::isReadable(platform::Socket socket) const {
    // A wait of zero only polls. The listener is readable when somebody is waiting to be accepted,
    // a client when it has sent something or hung up.
    platform::SocketWatch watch{socket, platform::kSocketReadable};
    return platform::wait_for_sockets({&watch, 1}, std::chrono::microseconds(0)) > 0;
}

void DirectConnectWait::acceptArrivals(const ServiceRouter_Proxy& proxy) {
    // Empties the queue without blocking, as accept is called only when an arrival is waiting.
    while (isReadable(listener_)) {
        STPError error;
        const platform::Socket client = STPTransport::acceptClient(listener_, false, &error);
        if (client == platform::kNoSocket) {
            proxy.logLine(proxy.getLog(), "%s.\n", describe_accept(false, error).c_str());
            // Gives up for this round: a listener that fails may stay readable, and going on could
            // then loop without end.
            return;
        }
        // Every service on this machine that the router names runs as this user, whichever of
        // the machine's addresses it comes from. One elsewhere is known only by what it says.
        const platform::PeerOwner owner = platform::peer_owner(client);
        // A client from elsewhere passes this point on no more than its address, and is left to
        // judge. One of this machine has to belong to this user, and an unknown owner is turned
        // away as well.
        if (owner != platform::PeerOwner::ThisUser && owner != platform::PeerOwner::Elsewhere) {
            STPTransport::closeSocket(client, false);
            const STPError& why = owner == platform::PeerOwner::Unknown ? kOwnerUnknown : kStranger;
            proxy.logLine(proxy.getLog(), "%s.\n", describe_accept(false, why).c_str());
            continue;
        }
        clients_.push_back(client);
    }
}

// The server's first packet is its NEGOTIATE; nothing that the requester sent could have told a
// stranger the two numbers.
DirectConnectWait::Verdict DirectConnectWait::judge(platform::Socket client, RN serviceRN,
                                                    RN localRN) const {
    if (!isReadable(client)) return Verdict::Undecided;
    std::array<char, kPacketHeaderLength> header{};
    // Peeking leaves the bytes in the socket, so the transport that takes it over still reads the
    // NEGOTIATE from its first byte.
    const int64_t count = platform::peek_at_socket(client, header.data(), header.size());
    // Readable without a byte to read means that the other end has closed; an error is handled the
    // same way.
    if (count <= 0) return Verdict::Stranger;
    // A header can arrive in pieces. The part that is here stays in the socket and is looked at
    // again on the next round.
    if (static_cast<size_t>(count) < header.size()) return Verdict::Undecided;
    const auto word = [&](size_t offset) { return packet_header_word(header.data(), offset); };
    // The packet comes from the server, so its source has to be the service and its destination
    // this side. A single field that differs makes the client a stranger.
    const bool announced =
        word(offsetof(STPPacketHeader, headerLength)) == kPacketHeaderLength &&
        static_cast<RN>(word(offsetof(STPPacketHeader, source))) == serviceRN &&
        static_cast<RN>(word(offsetof(STPPacketHeader, destination))) == localRN &&
        static_cast<STPPacketType>(word(offsetof(STPPacketHeader, type))) ==
            STPPacketType::Control &&
        static_cast<int32_t>(word(offsetof(STPPacketHeader, id))) == stp_control::kNegotiate;
    return announced ? Verdict::Announced : Verdict::Stranger;
}

// Returns a socket that the caller must close, or kNoSocket when the retries run out. Without a
// retry handler it makes one round and does not wait.
platform::Socket DirectConnectWait::awaitServer(RN serviceRN, RN localRN, RetryHandler* rt,
                                                const ServiceRouter_Proxy& proxy) {
    const RetryLoop loop(rt);
    for (;;) {
        acceptArrivals(proxy);
        for (auto client = clients_.begin(); client != clients_.end();) {
            const Verdict verdict = judge(*client, serviceRN, localRN);
            if (verdict == Verdict::Undecided) {
                ++client;
                continue;
            }
            // Copied before the erase, which invalidates the iterator and returns the next one.
            // With a stranger, an undecided client and the announced one in the list, the first is
            // closed, the second stays and the third is returned.
            const platform::Socket socket = *client;
            client = clients_.erase(client);
            if (verdict == Verdict::Announced) {
                proxy.logLine(proxy.getLog(), "%s.\n", describe_accept(true, {}).c_str());
                return socket;
            }
            STPTransport::closeSocket(socket, false);
            proxy.logLine(proxy.getLog(), "%s.\n", describe_accept(false, kStranger).c_str());
        }
        if (!rt || !loop.mayGoOn()) return platform::kNoSocket;
        rt->waitOnce();
    }
}

ServiceConnectionRecord::ServiceConnectionRecord(
    STPSpecClass* connection, bool sharedObject, int32_t pluginId, bool accepted,
    std::unique_ptr<SharedObjectConnection> sharedObjectConnection,
    DirectListenerPtr directListener)
    : connection_(connection),
      pluginId_(pluginId),
      sharedObject_(sharedObject),
      accepted_(accepted),
      sharedObjectConnection_(std::move(sharedObjectConnection)),
      directListener_(std::move(directListener)) {}

ServiceConnectionRecord::~ServiceConnectionRecord() {
    // The connection goes first, while the shared object or the direct transport under it still
    // exists. The transport is then disconnected explicitly, since others may hold references to
    // the listener and keep it alive beyond this record.
    connection_.reset();
    sharedObjectConnection_.reset();
    if (directListener_) {
        directListener_->getTransport()->disconnect();
        directListener_->getTransport()->discardAllDelayedMessages();
    }
}

ServiceConnRetryHandler::ServiceConnRetryHandler(STPSpecClass* connection, int32_t milliseconds,
                                                 ServiceRouter_Proxy* proxy)
    : ServiceConnRetryHandler(connection, milliseconds,
                              proxy ? proxy->getRouterTransport() : nullptr) {}

ServiceConnRetryHandler::ServiceConnRetryHandler(STPSpecClass* connection, int32_t milliseconds,
                                                 STPTransport* transport)
    : STPRetryHandler(transport), connection_(connection) {
    // A negative time becomes 0. Converted as it is, -1 would turn into 4294967295 milliseconds, a
    // wait of about 49 days.
    setTimeout(static_cast<uint32_t>(std::max(milliseconds, 0)));
}

bool ServiceConnRetryHandler::retryOp() {
    // A connection that is down cannot answer any more, so the wait ends before its timeout.
    // Without a connection the base class alone decides.
    if (connection_ && connection_->isDown()) {
        QVXLog_Message(kRetryLogCategory,
                       "bool ServiceConnRetryHandler::retryOp(): Connection down");
        return false;
    }
    return STPRetryHandler::retryOp();
}
