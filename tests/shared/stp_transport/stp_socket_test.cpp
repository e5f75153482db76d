/*
 * Runs transports over real sockets on this machine: listening, connecting, waiting, sending and
 * closing, each with the error it leaves behind. Where one thread plays both ends, bytes move only
 * while a wait, a retry handler or the event loop services the transports, so the order of the
 * calls matters. Servers that block get a client working alongside them. Scripted connections on
 * top count or answer what is delivered.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>

#include "platform/clock.h"
#include "shared/gen_fdset.h"
#include "shared/indgensys/host.h"
#include "shared/libcxxutil/ut_idle.h"
#include "shared/stp_transport/stp_socket_listener.h"
#include "support/host/os.h"
#include "support/host/packet.h"
#include "support/scripted_connection.h"

namespace {

using namespace std::chrono_literals;
using test::describe;
using testing::StartsWith;

// Both ends share one table for sending and receiving, so message 0 is the same request in either
// direction.
constexpr STPMessageEntry kMessages[] = {{"mirror", "", 0, stp_flag::kRequest}};
constexpr STPInterface kInterface{.role = "end", .receiveTable = kMessages, .sendTable = kMessages};

// More than the system buffers on both sides hold.
STPMessagePtr huge_message(STPTransport& transport) {
    STPMessagePtr message = transport.createMessage(1, 2, STPPacketType::Ascii, 0, 1);
    message->putText(std::string(20 << 20, 'x'));
    return message;
}

// The system hands out the lowest free number, so this changes when a socket is left open.
platform::Socket next_socket_number() {
    const platform::Socket socket = platform::create_socket();
    platform::close_socket(socket);
    return socket;
}

TEST(SocketTransport, TheEventLoopAcceptsNegotiatesAndCarriesLargeMessages) {
    const auto server = make_ref<STPTransport>();
    const auto client = make_ref<STPTransport>();
    struct Accepting : STPSocketListener {
        using STPSocketListener::STPSocketListener;
        void onReadable() override {
            STPSocketListener::onReadable();
            // The base class handles the event first; only a transport that is still listening
            // afterwards is asked to accept.
            if (getTransport()->isListening()) getTransport()->tryAccept(true);
        }
    };
    // Port 0 lets the system choose a free one, which getListenSocket writes back for the connect
    // below.
    int32_t port = 0;
    server->startListenOnFD(STPTransport::getListenSocket(&port, nullptr, true));
    EXPECT_FALSE(server->tryAccept(true));
    // This succeeds before the server has accepted, because the system completes connections to a
    // listening socket by itself. The accept follows later in the server's listener.
    client->connect("localhost", port);
    Accepting server_listener(server.get());
    STPSocketListener client_listener(client.get());

    const auto near = make_ref<test::ScriptedConnection>(kInterface);
    const auto far = make_ref<test::ScriptedConnection>(kInterface);
    // The two numbers are swapped between the ends, so what one calls local is remote to the
    // other.
    near->setTransport(client.get(), 1, 2, 0);
    far->setTransport(server.get(), 2, 1, 0);
    far->handler = [](STPMessage& message, STPMessage* reply, int32_t) {
        reply->putTagString(1, message.getTagStringRef(1));
    };
    IdleConnRetryHandler retry(near.get(), 60'000, 10'000);
    STPError error;
    // One thread plays both ends, so the far side has to send its half before the near side starts
    // to wait for it.
    far->sendNegotiate(false, nullptr, &error);
    near->negotiate(&retry, &error);
    ASSERT_EQ(describe(error), "0: ");

    std::string text(9'000'001, ' ');
    // The letters repeat after 23 places, which no power of two is a multiple of, so a lost or
    // repeated block of such a size would shift them.
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 23);
    STPCall call(*near, 0, {.type = STPPacketType::Binary, .retry = &retry, .error = &error});
    call.request().putTagString(1, text.c_str());
    ASSERT_TRUE(call.send()) << error.text;
    EXPECT_TRUE(call.reply().getTagStringRef(1) == text);

    EXPECT_STREQ(server->getPeerAddress(false), "127.0.0.1");
    EXPECT_STREQ(client->getLocalAddress(true), "127.0.0.1");
    EXPECT_STRNE(server->getPeerHostAddress(false), "");

    // Both listeners leave the loop once the peer's close has been seen.
    IdleNotifier& loop = *IdleNotifier::getGlobalNotifier();
    // Counts both listeners, so the loop below runs until the number has dropped by two.
    const size_t clients = loop.pendingCount();
    client->disconnect();
    while (loop.pendingCount() > clients - 2) loop.notifySocketActivity(10'000, true, false);
    EXPECT_EQ(describe(server->getError()), "5: [handleRead]: peer has closed connection");
    EXPECT_EQ(server->getPeerAddress(true), nullptr);
}

// Once the link is dead, what it still holds back is for nobody: the host is asked to do nothing
// more for it than to let its listener go.
TEST(SocketTransport, ADeadTransportGivesTheEventLoopNothingToDo) {
    const test::SocketPair pair;
    STPTransport& server = *pair.server;
    const auto end = make_ref<test::ScriptedConnection>(kInterface);
    end->setTransport(&server, 2, 1, 0);
    int handled = 0;
    end->handler = [&](STPMessage&, STPMessage*, int32_t) { ++handled; };
    IdleNotifier& loop = *IdleNotifier::getGlobalNotifier();
    // The loop's first pass adds a timer of its own.
    loop.notifyIdle(false);
    // Taken before the listener exists, so getting back to this number at the end means that it
    // has left the loop.
    const size_t clients = loop.pendingCount();
    STPSocketListener listener(&server);
    // Reads only what has come, so that nothing but the read itself delivers.
    const auto read_arrivals = [&] {
        platform::SocketWatch watch{server.getFD(), platform::kSocketReadable};
        // A failed assertion leaves only this lambda, so the loops that call it must also ask
        // HasFatalFailure, or they would go on for ever.
        ASSERT_EQ(platform::wait_for_sockets({&watch, 1}, 10s), 1);
        server.handleRead();
    };
    {
        // Inside a message, one that is bound to another conversation waits.
        const STPMessageDepthGuard inside(true);
        pair.client->enqueueMessage(*pair.client->createMessage(
            1, 2, STPPacketType::Ascii, 0, stp_flag::kOneWay | stp_flag::kConversationBound));
        pair.client->handleWrite();
        while (!server.hasDelayedMessages() && !HasFatalFailure()) read_arrivals();
    }
    ASSERT_TRUE(listener.hasPendingWork()) << "it may be delivered now";

    pair.client->disconnect();
    while (!server.isDead() && !HasFatalFailure()) read_arrivals();
    EXPECT_FALSE(listener.hasPendingWork());
    EXPECT_FALSE(listener.wantsRead());
    EXPECT_FALSE(listener.wantsWrite());
    loop.notifySocketActivity(10'000, true, false);
    EXPECT_EQ(loop.pendingCount(), clients) << "the listener has left";
    EXPECT_EQ(handled, 0);
}

TEST(SocketTransport, ListenAndServeServesOneClientUntilItCloses) {
    const auto server = make_ref<STPTransport>();
    const auto end = make_ref<test::ScriptedConnection>(kInterface);
    end->setTransport(server.get(), 0, 0, 0);
    int served = 0;
    end->handler = [&](STPMessage&, STPMessage*, int32_t) { ++served; };
    int32_t port = 0;
    // Opened only to learn a free port and closed at once, since listenAndServe opens a socket of
    // its own.
    STPTransport::closeFD(STPTransport::getListenSocket(&port, nullptr, true));

    const std::string packet = test::Packet{.id = 0}.bytes();
    const test::os::DelayedWork client(0, [&] {
        constexpr int kAttempts = 1000;
        // The server may not be listening yet, so a refused attempt is repeated after 20 ms, for
        // 20 seconds at the most. The sleep is in the loop header, so continue does not skip it.
        for (int attempt = 0; attempt < kAttempts; ++attempt, platform::sleep_for(20ms)) {
            STPError refusal;
            const auto socket = STPTransport::connectToServer("127.0.0.1", port, &refusal);
            if (refusal.failed()) continue;
            for (int i = 0; i < 2; ++i)
                platform::send_to_socket(socket, packet.data(), packet.size());
            // Closing after two packets is what ends listenAndServe, which therefore reports the
            // peer's close as its error.
            STPTransport::closeFD(socket);
            return;
        }
    });
    STPError error;
    server->listenAndServe(port, &error);
    EXPECT_EQ(describe(error), "5: [handleRead]: peer has closed connection");
    EXPECT_EQ(served, 2);
}

// Not on the loopback address alone: a client that comes to another address of this machine is
// served too. One that is refused there for long comes to the loopback address, to end the wait.
TEST(SocketTransport, AServerListensOnEveryAddressOfThisMachine) {
    for (const bool serve : {false, true}) {
        SCOPED_TRACE(serve ? "listenAndServe" : "listen");
        const auto server = make_ref<STPTransport>();
        int32_t port = 0;
        STPTransport::closeFD(STPTransport::getListenSocket(&port, nullptr, true));
        // Written by the client's work and read by the test, hence atomic. The pointer stays valid
        // because the host names are literals.
        std::atomic<const char*> reached = nullptr;
        {  // until the client is done
            const test::os::DelayedWork client(0, [&] {
                const auto come = [&](const char* host) {
                    STPError refusal;
                    const auto socket = STPTransport::connectToServer(host, port, &refusal);
                    if (refusal.failed()) return false;
                    reached = host;
                    STPTransport::closeFD(socket);
                    return true;
                };
                constexpr int kAttempts = 1000;
                constexpr int kAttemptsElsewhere = 100;
                for (int attempt = 0; attempt < kAttempts; ++attempt, platform::sleep_for(20ms)) {
                    // After 100 attempts, about two seconds, the client also tries the loopback
                    // address. That releases a server which listens there alone, and the check on
                    // reached then fails instead of the test hanging.
                    if (come("127.0.0.2") || (attempt >= kAttemptsElsewhere && come("127.0.0.1"))) {
                        return;
                    }
                }
            });
            STPError error;
            if (serve) {
                server->listenAndServe(port, &error);
                EXPECT_EQ(describe(error), "5: [handleRead]: peer has closed connection");
            } else {
                server->listen(port, nullptr, &error);
                EXPECT_FALSE(error.failed()) << describe(error);
                EXPECT_TRUE(server->isConnected());
            }
        }
        EXPECT_STREQ(reached.load(), "127.0.0.2");
    }
}

// Both packets come with one read, so the socket has nothing more to say about the second.
TEST(SocketTransport, AWaitInsideAHandlerStartsWithWhatWasAlreadyRead) {
    constexpr int32_t kLongWaitMs = 60'000;
    // The same wait is tried in both forms, on the one transport and through a list of transports.
    for (const bool among_others : {false, true}) {
        const test::SocketPair pair;
        STPTransport& server = *pair.server;
        const auto end = make_ref<test::ScriptedConnection>(kInterface);
        end->setTransport(&server, 2, 1, 0);
        // Stays empty if the handler never runs, so the check for true covers that case as well.
        std::optional<bool> synced;
        end->handler = [&](STPMessage&, STPMessage*, int32_t) {
            among_others ? STPTransport::serviceFirst(kLongWaitMs, {&server}, nullptr)
                         : server.serviceOnce(kLongWaitMs);
            synced = server.takeSyncRecord(1, 2);
        };
        pair.client->enqueueMessage(*pair.client->createMessage(1, 2, STPPacketType::Ascii, 0, 1));
        pair.client->sendSyncPacket(1, 2);
        // One write carries the message and the sync packet together. The handler for the first
        // then waits for the second, which has already left the socket; waiting for the socket
        // alone would take the full 60 seconds and miss the limit of 30.
        pair.client->handleWrite();

        const auto start = std::chrono::steady_clock::now();
        server.serviceOnce(kLongWaitMs);
        EXPECT_EQ(synced, true) << among_others;
        EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
    }
}

TEST(SocketTransport, RubbishDropsTheConnectionAndWritingToItRaisesNoSignal) {
    const test::SocketPair pair;
    platform::send_to_socket(pair.client->getFD(), "GET / HTTP/1.0\r\n", 16);
    STPError error;
    pair.server->serviceOnce(10'000, &error);
    EXPECT_EQ(describe(error), "1: [handleRead]: remote host sent invalid packet");

    // The first writes after the peer has closed may still succeed, as the system learns of the
    // reset only later, so they are repeated until one fails. A signal raised by such a write
    // would end the whole test program.
    do {
        pair.client->sendSyncPacket(1, 2);
        pair.client->handleWrite(&error);
    } while (!error.failed());
    EXPECT_THAT(describe(error), StartsWith("1: [handleWrite]: "));
    EXPECT_TRUE(pair.client->isDead());
}

TEST(SocketTransport, ASendThatCannotFinishGivesZeroAndEndsItsNesting) {
    const test::SocketPair pair;
    STPError error;
    // A limit of 0 gives up at the first wait, while most of the 20 MiB is still unsent.
    test::ActingRetryHandler impatient([] {}, 0);
    EXPECT_EQ(pair.client->sendMessage(*huge_message(*pair.client), &impatient, &error), 0);
    EXPECT_EQ(describe(error), "7: [sendMessage]: reached timeout while waiting to send message");

    test::ActingRetryHandler closing([&] {
        pair.server->setCloseWithoutShutdown();
        pair.server->disconnect();
        pair.client->serviceOnce(10'000);
    });
    // The rest of the huge message is still queued in front of this small one, so its send has to
    // wait too, and the handler closes the peer during that wait.
    const STPMessagePtr behind = pair.client->createMessage(1, 2, STPPacketType::Ascii, 0, 1);
    EXPECT_EQ(pair.client->sendMessage(*behind, &closing, &error), 0);
    // Either the read or the write may notice the close first, so only the common start of the
    // text is checked.
    EXPECT_THAT(error.text, StartsWith("[handle"));
    // Both sends failed midway, yet neither may leave the depth or the current conversation
    // changed, as later deliveries depend on them.
    EXPECT_EQ(STPTransport::getMessageDepth(), 0);
    EXPECT_EQ(STPTransport::currentStamp().conversation, 0);
}

TEST(SocketTransport, NothingIsDeliveredWhileASendWaitsForItsBytesToLeave) {
    const test::SocketPair pair;
    const STPMessage urgent(1, 2, STPPacketType::Ascii, 0, 0, stp_flag::kAlwaysDeliverable, 0, 0);
    ASSERT_TRUE(pair.client->canDeliver(urgent));
    std::vector<bool> meanwhile;
    // The peer reads what it can, so that the send ends.
    test::ActingRetryHandler reading([&] {
        // Records the answer first and then services both ends; without that the peer would read
        // nothing and the send could not finish.
        meanwhile.push_back(pair.client->canDeliver(urgent));
        STPTransport::serviceFirst(100, {pair.client.get(), pair.server.get()});
    });
    const STPMessagePtr message = huge_message(*pair.client);
    // One way, so the send waits for its own bytes and not for a reply.
    message->header.flags = stp_flag::kOneWay;
    STPError error;
    EXPECT_NE(pair.client->sendMessage(*message, &reading, &error), 0) << error.text;
    // Without this check the count of 0 below would also hold if the send had never waited.
    ASSERT_FALSE(meanwhile.empty());
    EXPECT_EQ(std::ranges::count(meanwhile, true), 0);
    EXPECT_TRUE(pair.client->canDeliver(urgent));
}

TEST(SocketTransport, NamesAPeerOnThisMachineByTheAddressOfTheMachinesName) {
    const test::SocketPair pair;
    ASSERT_STREQ(pair.server->getPeerAddress(false), "127.0.0.1");
    // What the system says, as the others on the network would ask it.
    const std::string name = gen_gethostname(false);
    // Three outcomes are possible: no machine name gives the loopback address, a name that cannot
    // be resolved stands for itself, and otherwise the address is written out. The highest byte
    // comes first, so 0x7F000001 gives 127, 0, 0 and 1.
    std::string expected = name.empty() ? "127.0.0.1" : name;
    if (const auto address = platform::resolve_ipv4_host(name.c_str()); address && !name.empty()) {
        expected = std::to_string(*address >> 24) + "." + std::to_string(*address >> 16 & 0xFF) +
                   "." + std::to_string(*address >> 8 & 0xFF) + "." +
                   std::to_string(*address & 0xFF);
    }
    const char* host = pair.server->getPeerHostAddress(false);
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(std::string(host), expected);
    EXPECT_EQ(std::string(pair.server->getPeerHostAddress(true)), expected);
    pair.server->disconnect();
    EXPECT_EQ(pair.server->getPeerHostAddress(true), nullptr);
}

TEST(SocketTransport, FailuresAreNamedAndLeaveNoSocketOpen) {
    const test::SocketPair pair;
    const auto transport = make_ref<STPTransport>();
    STPError error;
    int32_t closed_port = 0;
    // Opened and closed again, so that the port is known to have no listener and the connect below
    // is refused.
    STPTransport::closeFD(STPTransport::getListenSocket(&closed_port, &error, true));
    // Taken once the pair is open and the probe socket closed. If a failed call below left a
    // socket open, it would hold this number and the second look would give another.
    const platform::Socket next = next_socket_number();

    transport->connect("127.0.0.1", closed_port, &error);
    EXPECT_EQ(describe(error), "1: [ConnectToServer]: connection refused");
    transport->connect("no such host!", 1, &error);
    EXPECT_EQ(describe(error), "1: [connectToServer]: Unable to resolve host");
    // Ports end at 65,535, so this one cannot be bound.
    transport->listen(70'000, nullptr, &error);
    EXPECT_EQ(describe(error), "1: [STPTransport::getListenSocket]: Could not bind to port.");
    test::ActingRetryHandler impatient([] {}, 0);
    transport->listen(0, &impatient, &error);
    EXPECT_EQ(describe(error), "7: [listenOnFD]: timed out waiting for client");
    EXPECT_TRUE(transport->isDead());
    EXPECT_EQ(next_socket_number(), next);

    // The timed-out listen has left the transport dead, so it neither accepts nor can be waited
    // for.
    EXPECT_FALSE(transport->tryAccept(true, &error));
    EXPECT_EQ(describe(error), "3: [tryAccept]: Not listening as server");
    STPTransport::serviceFirst(0, {transport.get()}, &error);
    EXPECT_EQ(describe(error), "1: [serviceFirst]: not bound and not listening.");
    // A second connect is refused before it touches the link, which stays up.
    pair.client->connect("127.0.0.1", closed_port, &error);
    EXPECT_EQ(describe(error), "3: [connect]: Already connected");
    EXPECT_TRUE(pair.client->isConnected());
}

TEST(SocketTransport, MoreThan64SocketsAreServed) {
    const std::vector<test::SocketPair> pairs(70);
    // Declared after the pairs, so the listeners are destroyed before the transports they refer
    // to.
    std::vector<std::unique_ptr<STPSocketListener>> listeners;
    gen_fdset set;
    for (const test::SocketPair& pair : pairs) {
        listeners.push_back(std::make_unique<STPSocketListener>(pair.server.get()));
        gen_fdset_add(pair.server->getFD(), set, 7);
    }
    STPTransport& last = *pairs.back().server;
    pairs.back().client->sendSyncPacket(1, 2);
    pairs.back().client->handleWrite();

    // Counts conditions rather than sockets: 70 servers can be written and the last can also be
    // read, which makes 71. The wait is repeated until the packet has arrived.
    while (gen_fdset_wait(set, 10s) != 71) {
    }
    for (const test::SocketPair& pair : pairs) {
        // Bit 1 stands for readable and bit 2 for writable, so the last server gives 3 and the
        // others 2. The clients were never added and give 0.
        EXPECT_EQ(gen_fdset_isready(pair.server->getFD(), set, 7),
                  &pair == &pairs.back() ? 3U : 2U);
        EXPECT_EQ(gen_fdset_isready(pair.client->getFD(), set, 7), 0U);
    }
    while (!last.takeSyncRecord(1, 2)) {
        IdleNotifier::getGlobalNotifier()->notifySocketActivity(10'000, true, false);
    }

    gen_fdset_reset(set);
    const auto start = std::chrono::steady_clock::now();
    // With an empty set and no time limit nothing could ever end the wait, so it has to return at
    // once. A limit of 60 ms is still waited out, checked against 40 ms to allow for a coarse
    // clock, and a negative one does not wait.
    EXPECT_EQ(gen_fdset_wait(set, std::nullopt), 0);
    EXPECT_EQ(gen_fdset_wait(set, 60ms), 0);
    EXPECT_GT(std::chrono::steady_clock::now() - start, 40ms);
    const auto again = std::chrono::steady_clock::now();
    EXPECT_EQ(gen_fdset_wait(set, -1ms), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - again, 10s);
    EXPECT_EQ(gen_fdset_isready(last.getFD(), set, 7), 0U);
}

}  // namespace
