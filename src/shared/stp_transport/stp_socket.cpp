// How a transport comes by its socket: connecting, listening, accepting; and its addresses.
#include "shared/stp_transport/stp_transport.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "shared/gen_format.h"
#include "shared/genout.h"
#include "shared/indgensys/host.h"
#include "shared/program_name.h"

namespace {

using platform::kNoSocket;
using platform::Socket;
using platform::SocketError;

constexpr int kBacklog = 5;

// What a shutdown answers when the connection has ended already.
constexpr SocketError kAlreadyGone[] = {SocketError::NotConnected, SocketError::ConnectionReset,
                                        SocketError::ConnectionAborted, SocketError::NetworkReset,
                                        SocketError::InvalidArgument};

// Guards the casts to uint16_t, where 65536 would silently turn into 0. Zero itself passes,
// because getListenSocket() uses it to ask for any free port.
bool is_port(int32_t port) {
    return port >= 0 && port <= std::numeric_limits<uint16_t>::max();
}

// Closes the socket, if there is one, and gives the result of a failed connect or listen.
Socket give_up(Socket socket, const char* reason, STPError* error) {
    if (socket != kNoSocket) platform::close_socket(socket);
    report_to(error, {reason, STPErrorCode::Failed});
    // Callers have to tell failure by the error, since this value is not kNoSocket.
    return 0;
}

const char* connect_failure(SocketError error) {
    switch (error) {
        case SocketError::AddressInUse: return "[ConnectToServer]: address in use";
        case SocketError::ConnectionRefused: return "[ConnectToServer]: connection refused";
        case SocketError::NotStarted: return "[ConnectToServer]: WSA not initialized";
        default: return "[ConnectToServer]: connection failed";
    }
}

// Used once a connection exists, so connecting itself is not affected. The send and receive code
// counts on WouldBlock instead of a call that blocks.
void prepare_connected(Socket socket) {
    platform::set_socket_blocking(socket, false);
    platform::set_reuse_address_and_no_delay(socket);
}

std::string dotted(uint32_t host) {
    // The first octet is in the highest byte: 0x0A0B0C0D gives 10, 11, 12 and 13, joined by dots.
    return format_text("%u.%u.%u.%u", host >> 24, host >> 16 & 0xFF, host >> 8 & 0xFF, host & 0xFF);
}

// The result points into `cache`, so it holds only until the next refresh. If asking fails, the
// old text stays in the cache but null is returned.
const char* cached_address(std::string& cache, bool use_cache, Socket socket,
                           std::optional<platform::SocketAddress> (*ask)(Socket)) {
    if (!use_cache || cache.empty()) {
        const auto address = ask(socket);
        if (!address) return nullptr;
        cache = dotted(address->host);
    }
    return cache.c_str();
}

}  // namespace

bool STPTransport::refuseIfInUse(const char* whenConnected, const char* whenListening) {
    // The previous error is wiped first, so a transport whose connection has ended can be used
    // again. When nothing is refused, error_ is left clear for the caller's next step.
    error_ = {};
    if (!isDead()) error_ = {connected_ ? whenConnected : whenListening, STPErrorCode::Usage};
    return error_.failed();
}

Socket STPTransport::connectToServer(const char* host, int32_t port, STPError* error) {
    const std::optional<uint32_t> address = host ? platform::resolve_ipv4_host(host) : std::nullopt;
    if (!address) return give_up(kNoSocket, "[connectToServer]: Unable to resolve host", error);
    // Checked before a socket is created, so there is none to close yet.
    if (!is_port(port)) {
        return give_up(kNoSocket, connect_failure(SocketError::InvalidArgument), error);
    }

    const Socket socket = platform::create_socket();
    if (socket == kNoSocket ||
        !platform::connect_socket(socket, {*address, static_cast<uint16_t>(port)})) {
        // The socket error is read while the arguments are evaluated, before give_up() closes the
        // socket and can change it.
        return give_up(socket, connect_failure(platform::last_socket_error()), error);
    }
    prepare_connected(socket);
    report_to(error, {});
    return socket;
}

void STPTransport::connect(const char* host, int32_t port, STPError* error) {
    if (!refuseIfInUse("[connect]: Already connected", "[connect]: Already listening as server")) {
        const Socket socket = connectToServer(host, port, &error_);
        // The test is on error_, as a failed connectToServer() still returns a number.
        if (!error_.failed()) bindFD(socket);
    }
    report_to(error, error_);
}

// Takes over a socket that is already connected. On refusal the socket is left open and remains
// the caller's to close.
void STPTransport::bindFD(Socket socket, STPError* error) {
    if (!refuseIfInUse("[bindFD]: Already bound", "[bindFD]: Already listening")) {
        socket_ = socket;
        loopback_ = false;
        connected_ = true;
    }
    report_to(error, error_);
}

Socket STPTransport::getListenSocket(int32_t port, STPError* error, bool loopbackOnly) {
    const Socket socket = platform::create_socket();
    if (socket == kNoSocket) {
        return give_up(socket, "[STPTransport::getListenSocket]: Could not create listen socket",
                       error);
    }
    // Has to come before the bind, because address reuse has no effect on a socket that is already
    // bound.
    platform::set_reuse_address_and_no_delay(socket);
    const uint32_t host = loopbackOnly ? platform::kLoopbackHost : platform::kAnyHost;
    if (!is_port(port) || !platform::bind_socket(socket, {host, static_cast<uint16_t>(port)})) {
        return give_up(socket, "[STPTransport::getListenSocket]: Could not bind to port.", error);
    }
    if (!platform::listen_on_socket(socket, kBacklog)) {
        return give_up(socket, "[STPTransport::getListenSocket]: Could not listen on socket",
                       error);
    }
    report_to(error, {});
    return socket;
}

Socket STPTransport::getListenSocket(int32_t* port, STPError* error, bool loopbackOnly) {
    constexpr int32_t kAnyPort = 0;
    STPError result;
    const Socket socket = getListenSocket(kAnyPort, &result, loopbackOnly);
    report_to(error, result);
    if (result.failed()) return socket;

    // Binding to port 0 lets the system choose, so the chosen port has to be read back from the
    // socket. On failure *port is left untouched.
    const auto address = platform::local_socket_address(socket);
    if (!address) {
        return give_up(socket, "[STPTransport::getListenSocket] Failed to getsockname.", error);
    }
    *port = address->port;
    return socket;
}

void STPTransport::startListenOnFD(Socket listener, STPError* error) {
    if (!refuseIfInUse("[startListenOnFD]: Already connected",
                       "[startListenOnFD]: Already listening as server")) {
        listenSocket_ = listener;
        loopback_ = false;
        listening_ = true;
        // Cleared so that tryAccept() does not act on a mark left from an earlier listener.
        acceptPending_ = false;
    }
    report_to(error, error_);
}

void STPTransport::listenOnFD(Socket listener, bool closeListener, RetryHandler* retry,
                              STPError* error) {
    const Ref keepAlive(this);
    startListenOnFD(listener);
    if (!error_.failed()) {
        const RetryLoop loop(retry);
        bool accepted = false;
        // Waits once before the handler is asked, so even a handler that refuses at once allows
        // one pass. The loop goes on only while tryAccept() finds no client and no error.
        do {
            waitOnce(retry);
            accepted = !error_.failed() && tryAccept(closeListener);
        } while (!accepted && !error_.failed() && loop.mayGoOn());
        // No client and no error means that the handler ended the loop.
        if (!accepted && !error_.failed()) {
            error_ = {"[listenOnFD]: timed out waiting for client", STPErrorCode::Timeout};
        }
    }
    report_to(error, error_);
}

void STPTransport::listen(int32_t port, RetryHandler* retry, STPError* error) {
    const Ref keepAlive(this);
    if (!refuseIfInUse("[listen]: Already connected", "[listen]: Already listening as server")) {
        const Socket listener = getListenSocket(port, &error_, false);
        if (!error_.failed()) {
            // This method made the listener, so it asks listenOnFD() not to close it and closes it
            // below, whatever the outcome.
            listenOnFD(listener, false, retry);
            // After a timeout tryAccept() has not cleared this, and the transport would go on
            // counting as a listening server.
            listening_ = false;
            closeSocket(listener, true);
        }
    }
    report_to(error, error_);
}

void STPTransport::listenAndServe(int32_t port, STPError* error) {
    const Ref keepAlive(this);
    // Accepts a single client and serves it until the connection ends or an error comes up. If
    // listening fails, the loop below is never entered.
    listen(port, nullptr);
    while (!error_.failed() && connected_) serviceOnce(kServicePassMs);
    report_to(error, error_);
}

Socket STPTransport::acceptClient(Socket listener, bool closeListener, STPError* error) {
    const Socket socket = platform::accept_socket(listener);
    if (socket == kNoSocket) {
        report_to(error, {"[acceptClient]: Could not accept", STPErrorCode::Failed});
        return kNoSocket;
    }
    prepare_connected(socket);
    // Reached only after a successful accept; on failure the listener stays open.
    if (closeListener) closeSocket(listener, true);
    report_to(error, {});
    return socket;
}

// False without an error means that no client is waiting yet, which tells listenOnFD() to keep
// trying. The pending mark is used up by the attempt, so one mark leads to one accept.
bool STPTransport::tryAccept(bool closeListener, STPError* error) {
    bool accepted = false;
    if (connected_) {
        error_ = {"[tryAccept]: Already connected", STPErrorCode::Usage};
    } else if (!listening_) {
        error_ = {"[tryAccept]: Not listening as server", STPErrorCode::Usage};
    } else if (std::exchange(acceptPending_, false)) {
        const Socket socket = acceptClient(listenSocket_, false, &error_);
        // Also after a failure, since the transport stops listening either way.
        if (closeListener) closeSocket(listenSocket_, true);
        // Must be cleared before bindFD(), which refuses a transport that is still listening.
        listening_ = false;
        accepted = socket != kNoSocket;
        if (accepted) bindFD(socket);
    }
    report_to(error, error_);
    return accepted;
}

void STPTransport::closeFD(Socket socket, STPError* error) {
    report_to(error, {});
    closeSocket(socket, true);
}

// Failures here are only printed, and error_ is not touched. A failed shutdown does not stop the
// close, so the descriptor is given up either way.
void STPTransport::closeSocket(Socket socket, bool withoutShutdown) {
    if (!withoutShutdown && !platform::shut_down_socket(socket)) {
        const SocketError failure = platform::last_socket_error();
        if (std::ranges::count(kAlreadyGone, failure) == 0) {
            printError("shutdown of socket %d failed with error: %d\n", socket,
                       static_cast<int>(failure));
        }
    }
    if (!platform::close_socket(socket)) {
        printError("close of socket %d failed with error: %d\n", socket,
                   static_cast<int>(platform::last_socket_error()));
    }
}

void STPTransport::printError(const char* format, ...) {
    GEN_VARARGS(arguments, format);
    if (const char* program = gen_getprogname()) gen_fprintf(stderr, "%s: ", program);
    gen_vfprintf(stderr, format, arguments);
}

const char* STPTransport::getPeerAddress(bool useCache) {
    // A cached address is not given out once the connection has ended.
    if (!connected_) return nullptr;
    return cached_address(peerAddress_, useCache, socket_, platform::peer_socket_address);
}

const char* STPTransport::getLocalAddress(bool useCache) {
    if (!connected_) return nullptr;
    return cached_address(localAddress_, useCache, socket_, platform::local_socket_address);
}

const char* STPTransport::getPeerHostAddress(bool useCache) {
    const char* peer = getPeerAddress(useCache);
    if (!peer) return nullptr;
    if (!useCache || peerHostAddress_.empty()) {
        peerHostAddress_ = peer;
        // A loopback peer runs on this machine, so its address is replaced by the one that the
        // machine's own name resolves to. If the name does not resolve, the name itself is
        // returned, so the result is not always numeric. Without a name the loopback address
        // stays.
        const char* ownName = peerHostAddress_ == dotted(platform::kLoopbackHost)
                                  ? gen_gethostname(useCache)
                                  : nullptr;
        if (ownName && *ownName) {
            const std::optional<uint32_t> address = platform::resolve_ipv4_host(ownName);
            peerHostAddress_ = address ? dotted(*address) : ownName;
        }
    }
    return peerHostAddress_.c_str();
}
