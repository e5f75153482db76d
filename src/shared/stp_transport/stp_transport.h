// One stream of packets to another program: a TCP socket, or a loopback link on which each side
// reads the other's write buffer in memory. Any number of connection ends share a transport.
//
// There is one thread, but expect any call to be re-entered: it may run a listener, a retry handler
// or the peer's callback, and these may send, wait and release transports themselves.
// Operations work on the transport's own error record and copy it to `error` when given.
#pragma once

#include <compare>
#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/socket.h"
#include "shared/libcxxutil/ut_ref.h"
#include "shared/libcxxutil/ut_retryhandler.h"
#include "shared/stp_transport/stp_conversation.h"
#include "shared/stp_transport/stp_error.h"
#include "shared/stp_transport/stp_held_back.h"
#include "shared/stp_transport/stp_message.h"
#include "shared/stp_transport/stp_stream_buffer.h"

class STPTransport;

struct ListenerKey {
    RN source = 0;
    RN destination = 0;
    STPPacketType type = STPPacketType::Invalid;

    auto operator<=>(const ListenerKey&) const = default;
};

class ResponseListener {
public:
    // False refuses the message for now; it is offered again later, if this is the key's only
    // listener. `soleConsumer` says that nobody else will see the message.
    virtual bool handleMessage(STPMessage& message, bool soleConsumer) = 0;
    virtual const char* getName() = 0;
    // For logs; may be null.
    virtual const char* getMessageName(const STPMessage& message) = 0;
    // What it has refused will not be offered again.
    virtual void giveUpDelayedMessages() {}

protected:
    ~ResponseListener() = default;
};

// Names the transport to which packets for a destination are passed on unread, or null.
class STPForwarder {
public:
    virtual STPTransport* transportFor(RN destination) = 0;

protected:
    ~STPForwarder() = default;
};

// Tells the transport with that id that its peer has written.
using STPWakeFunction = void (*)(int32_t transportId);

class STPTransport final : public RefCounted, public STPConversationState {
public:
    static constexpr int32_t kDefaultBufferSize = 32768;
    // How long one pass of a wait may block on a socket.
    static constexpr int32_t kServicePassMs = 10000;

    // The transport is dead until it is linked, connected or listening.
    explicit STPTransport(int32_t bufferSize = kDefaultBufferSize);

    // Ids count up from 1 and are never reused.
    static STPTransport* findById(int32_t id);
    static bool anyExists();
    int32_t getRefCount() const { return references(); }

    bool isConnected() const { return connected_; }
    bool isListening() const { return listening_; }
    bool isLoopback() const { return loopback_; }
    bool isDead() const { return !connected_ && !listening_; }
    const STPError& getError() const { return error_; }
    platform::Socket getFD() const;
    // Bytes wait to be written to the socket.
    bool hasPendingOutput() const { return !loopback_ && hasOutputForPeer(); }
    bool hasOutputForPeer() const { return connected_ && output_.size() > 0; }
    // processReadBuffer has something to do without reading.
    bool hasBufferedWork();
    bool wantsRead() const;
    bool getLastEnqueued(STPPacketType* type, int32_t* id) const;
    uint64_t getBytesReceived() const { return bytesReceived_; }

    // Sending. The result is the sequence number given to the packet; 0 means that it failed.

    STPMessagePtr createMessage(RN source, RN destination, STPPacketType type, int32_t id,
                                uint32_t flags);
    STPMessagePtr createReply(RN source, RN destination, int32_t replyTo, uint32_t flags);
    // The number of the packet after `last`. 0 is none, since it stands for a failed send.
    static constexpr uint32_t nextSequence(uint32_t last) {
        return last == UINT32_MAX ? 1 : last + 1;
    }
    // Only queues; a failure is left in getError(). A dead transport queues nothing.
    int32_t enqueueMessage(STPMessage& message);
    void handleWrite(STPError* error = nullptr);
    // For replies and control messages: never waits, and opens no conversation.
    int32_t sendAndFlush(STPMessage& message, int32_t maxWrites, STPError* error = nullptr);
    // Waits until the bytes have left. Unless the message is one-way, a successful send must be
    // followed by awaitResponse, which ends the nesting level that the send began.
    int32_t sendMessage(STPMessage& message, RetryHandler* retry, STPError* error = nullptr);
    // Without a retry handler only the reply or a failure of the transport ends the wait.
    STPMessagePtr awaitResponse(int32_t sequence, RetryHandler* retry, RetryCondition* condition,
                                STPError* error = nullptr);
    STPMessagePtr takeResponse(int32_t sequence);
    void clearResponses();

    // Receiving.

    void handleRead(STPError* error = nullptr);
    void processReadBuffer(STPError* error = nullptr);
    // One pass of writing, reading and delivering. Never blocks on a loopback link.
    void serviceOnce(int32_t timeoutMs, STPError* error = nullptr);
    // One pass of a wait: the handler's, or without one a serviceOnce.
    void waitOnce(RetryHandler* retry);
    // serviceOnce over several socket transports, ending when the first has something to do.
    static void serviceFirst(int32_t timeoutMs, const std::set<STPTransport*>& transports,
                             STPError* error = nullptr);

    void addListener(RN source, RN destination, ResponseListener* listener, STPPacketType type);
    void removeListener(ResponseListener* listener);
    void dispatchMessage(STPMessagePtr message);
    // Dispatches again the first message with this key that no listener took.
    bool redispatchUnclaimed(RN source, RN destination, STPPacketType type);
    bool canDeliver(const STPMessage& message) const;
    bool hasDelayedMessages() const { return !delayed_.empty(); }
    void discardDelayedMessages(RN source, RN destination);
    // For a transport that nobody will serve again: frees the ends that live only for them.
    void discardAllDelayedMessages();

    void sendSyncPacket(RN source, RN destination);
    void awaitSync(RN source, RN destination, RetryHandler* retry, STPError* error = nullptr);
    void recordSync(const STPMessage& message);
    bool takeSyncRecord(RN source, RN destination);
    void setForwarder(STPForwarder* forwarder) { forwarder_ = forwarder; }

    // Ending the connection. Listeners and messages held back stay, and so does a listen socket.

    void disconnect(STPError* error = nullptr);
    void resetBuffers();
    void setCloseWithoutShutdown() { closeWithoutShutdown_ = true; }

    // The loopback link. The peer's fields are used until the transport is disconnected.

    // False when a field is missing. The callback may be null.
    bool linkSharedObject(const STPSharedFields& peer, STPWakeFunction callback, int32_t peerId);
    STPSharedFields exportSharedObjectFields() { return output_.sharedFields(); }
    bool getWakeCallback(STPWakeFunction& function, int32_t& id) const;
    static void wakeById(int32_t id) noexcept;
    // Links two transports of this program, without callbacks.
    static bool linkLoopback(STPTransport* first, STPTransport* second);
    static void createLoopbackPair(Ref<STPTransport>& first, Ref<STPTransport>& second);

    // Sockets.

    void connect(const char* host, int32_t port, STPError* error = nullptr);
    // Waits for one client on all local addresses.
    void listen(int32_t port, RetryHandler* retry, STPError* error = nullptr);
    void listenOnFD(platform::Socket listener, bool closeListener, RetryHandler* retry,
                    STPError* error = nullptr);
    void startListenOnFD(platform::Socket listener, STPError* error = nullptr);
    // Accepts the client whose arrival handleRead noted; false without an error when none came.
    bool tryAccept(bool closeListener, STPError* error = nullptr);
    void bindFD(platform::Socket socket, STPError* error = nullptr);
    void listenAndServe(int32_t port, STPError* error = nullptr);
    // Dotted addresses, valid until the next such call or disconnect; null when not connected.
    const char* getPeerAddress(bool useCache);
    const char* getLocalAddress(bool useCache);
    // As getPeerAddress, but for a peer on this machine an address that others can reach.
    const char* getPeerHostAddress(bool useCache);

    // These give 0 on failure; only `error` tells that from a socket.
    static platform::Socket connectToServer(const char* host, int32_t port, STPError* error);
    static platform::Socket getListenSocket(int32_t port, STPError* error, bool loopbackOnly);
    // On a port that the system chooses.
    static platform::Socket getListenSocket(int32_t* port, STPError* error, bool loopbackOnly);
    // kNoSocket on failure.
    static platform::Socket acceptClient(platform::Socket listener, bool closeListener,
                                         STPError* error);
    static void closeFD(platform::Socket socket, STPError* error = nullptr);
    static void closeSocket(platform::Socket socket, bool withoutShutdown);
    static void printError(const char* format, ...);

private:
    using MessageQueue = std::list<STPMessagePtr>;

    ~STPTransport() override;

    static STPTransport* firstAfter(int32_t id);
    void dropConnection(STPErrorCode code, const char* text);
    bool takesPackets();
    bool appendPacket(std::string_view packet);

    bool reserveInput(size_t size);
    void commitInput(size_t size);
    void splitPackets();
    void forwardPacket(std::string_view packet, STPTransport& target);
    void releaseBlockedSources();
    void leaveForwarding();

    bool route(STPMessagePtr message);
    void dispatchToAll(const ListenerKey& key, STPMessage& message);
    STPHeldBack::Window deliveryWindow() const;
    std::optional<STPHeldBack::Place> firstDeliverable();
    void deliverDelayed();
    static void deliverDelayedOnAllLinks();
    bool flushBlocking(RetryHandler* retry);
    STPMessagePtr waitForResponse(int32_t sequence, RetryHandler* retry, RetryCondition* condition);

    bool hasPeerCallback() const { return loopback_ && connected_ && peerCallback_; }
    uint32_t peerPending() const;
    bool pullFromPeer();

    bool refuseIfInUse(const char* whenConnected, const char* whenListening);
    void sendToSocket();
    bool receiveFromSocket();
    void serviceSocket(int32_t timeoutMs);
    void serveReadiness(uint32_t ready);

    int32_t id_ = 0;
    STPError error_;
    uint32_t sequence_ = 1;
    bool connected_ = false;
    STPPacketType lastEnqueuedType_ = STPPacketType::Invalid;
    int32_t lastEnqueuedId_ = 0;

    STPStreamBuffer output_;
    STPStreamBuffer input_;
    uint64_t bytesReceived_ = 0;
    // The input holds only the beginning of a packet.
    bool waitingForRest_ = false;

    std::multimap<ListenerKey, ResponseListener*> listeners_;
    std::vector<STPMessagePtr> responses_;
    MessageQueue unclaimed_;
    STPHeldBack delayed_;
    std::vector<int32_t> awaited_;
    std::vector<std::pair<RN, RN>> syncRecords_;

    STPForwarder* forwarder_ = nullptr;
    // Targets whose backlog stops this transport's reading, and sources that this one stops.
    std::set<STPTransport*> blockedBy_;
    std::set<STPTransport*> blocking_;

    bool loopback_ = false;
    STPSharedFields peer_;
    STPWakeFunction peerCallback_ = nullptr;
    int32_t peerId_ = 0;

    bool socketsStarted_ = false;
    platform::Socket socket_ = platform::kNoSocket;
    platform::Socket listenSocket_ = platform::kNoSocket;
    bool listening_ = false;
    bool acceptPending_ = false;
    bool closeWithoutShutdown_ = false;
    std::string peerAddress_;
    std::string peerHostAddress_;
    std::string localAddress_;
};
