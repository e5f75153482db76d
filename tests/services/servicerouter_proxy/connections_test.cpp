// Service connections with both ends in this process, where both can be watched.
#include "router_fixture.h"
#include "shared/indgensys/process.h"
#include "shared/libcxxutil/ut_idle.h"
#include "shared/scoped.h"
#include "support/build_output.h"
#include "support/captured_log.h"
#include "support/fresh_process.h"
#include "support/host/packet.h"
#include "support/other_user.h"

namespace {

using testing::HasSubstr;

struct Mourner : ConnectionDiedListener {
    using ConnectionDiedListener::ConnectionDiedListener;
    void connectionDied(STPSpecClass*) override { ++deaths; }
    bool removeAfterNotify() override { return true; }

    int deaths = 0;
};

class Connections : public WithRouter {
protected:
    void settle() {
        sync(*client);
        sync(*server);
        sync(*client);
    }
    void expectNothingLeft() {
        settle();
        EXPECT_EQ(client->getNumServiceConnections() + server->getNumServiceConnections(), 0u);
        EXPECT_EQ(server->getNumAcceptedConnections(), 0u);
        EXPECT_EQ(factory.getCreatedCount(), 0);
        EXPECT_EQ(router.requesterRNsInUse(), 0u);
        EXPECT_EQ(end->getNumRefs(), 1);
    }
    bool listens() {
        const auto port = router.last("RequestServiceConnection")->fields["direct_connect_port"];
        const auto probe = make_ref<STPTransport>();
        probe->connect("127.0.0.1", static_cast<int32_t>(port.number));
        return probe->isConnected();
    }

    Ref<Proxy> server = connectedProxy();
    Ref<Proxy> client = connectedProxy();
    test::AskFactory& factory = offer(*server, "echo", 2);
    Ref<test::ScriptedConnection> end = test::make_ask_end();
};

TEST_F(Connections, BothSidesKeepARecordUntilOneDrops) {
    ASSERT_TRUE(client->connectToServiceOnPlugin("echo", end.get(), 3, rt, false, nullptr));
    EXPECT_EQ(ask(*end, "hello"), "echo: hello");
    STPSpecClass* served = server->findConnectionByPluginId(4);
    ASSERT_NE(served, nullptr);
    EXPECT_EQ(factory.outcomes, Lines({"up"}));
    EXPECT_EQ(server->getNumAcceptedConnections(), 1u);
    EXPECT_TRUE(server->hasServedConnection() && !server->isOutgoingConnection(served));
    EXPECT_TRUE(!client->hasServedConnection() && client->isOutgoingConnection(end.get()));
    EXPECT_EQ(client->getPluginIdOfConnection(end.get()), 3);

    factory.answer = [&](STPSpecClass& busy, const std::string&) {
        return server->dropServiceConnection(&busy, rt, false) ? "dropped" : "busy";
    };
    EXPECT_EQ(ask(*end, ""), "busy");
    {
        Mourner bound(end.get()), general;
        // Hears nothing and stays, though bound.
        ConnectionDiedListener plain(end.get());
        client->addConnectionDiedListener(&bound);
        client->addConnectionDiedListener(&plain);
        client->addConnectionDiedListener(&general);
        EXPECT_TRUE(server->dropServiceConnection(served, rt, false));
        ASSERT_TRUE(until([&] { return end->isDown(); }));
        EXPECT_EQ(bound.deaths + general.deaths, 2);
        EXPECT_FALSE(client->removeConnectionDiedListener(&bound));
        EXPECT_TRUE(client->removeConnectionDiedListener(&plain));
        EXPECT_TRUE(client->removeConnectionDiedListener(&general));
    }
    expectNothingLeft();
}

TEST_F(Connections, ARefusalSaysWhyAndLeavesNothing) {
    offer(*server, "full", 0);
    EXPECT_EQ(request(*client, "nothing", *end, true), "no such service");
    EXPECT_FALSE(listens());
    EXPECT_EQ(request(*client, "full", *end), "found: refused");
    EXPECT_FALSE(client->connectToServiceOnPlugin("echo", end.get(), 9, rt, false, nullptr));
    EXPECT_FALSE(client->connectToServiceOnPlugin("echo", end.get(), 3, nullptr, true, nullptr));
    settle();

    const uint32_t rn = test::Router::kFirstRN;
    for (Tagged fields : {Tagged().num("serviceRN", rn).num("requesting_plugin_id", -1),
                          Tagged().num("serviceRN", 99),
                          Tagged().num("serviceRN", rn).flag("direct_connect", true)}) {
        router.send(3, "ConnectionRequestedEvent", fields.num("remoteRN", 77));
        EXPECT_THAT(sync(*server), testing::ElementsAre(testing::EndsWith("77 accept=false")));
    }
    EXPECT_FALSE(server->hasServedConnection());
    expectNothingLeft();
}

TEST_F(Connections, ADirectRequesterHearsTheRefusalHoweverSlowTheRouterIs) {
    offer(*server, "full", 0);
    test::ActingRetryHandler slow([&] {
        router.pump();
        for (int pass = 0; pass < 5; ++pass) {
            IdleNotifier::getGlobalNotifier()->notifySocketActivity(0, true, true);
        }
    });
    for (int attempt = 0; attempt < 2; ++attempt) {
        HookText error;
        EXPECT_FALSE(client->connectToServiceOnPlugin("full", end.get(), 3, &slow, true, &error));
        EXPECT_EQ(test::text(error), "refused");
    }
    expectNothingLeft();
}

TEST_F(Connections, EachWaiterTakesItsOwnReply) {
    const auto reply = [&](const char* service, uint32_t cookie, const char* text) {
        router.send(4, "ConnectionReplyEvent",
                    Tagged()
                        .str("serviceName", service)
                        .num("client_cookie", cookie)
                        .str("error_msg", text));
    };
    router.faults["RequestServiceConnection"] = Fault::Stall;
    reply("echo", 1, "second");
    reply(nullptr, 0, "nameless");
    reply("other", 0, "other");
    reply("echo", 0, "first");
    EXPECT_EQ(request(*client, "echo", *end), "first");
    EXPECT_EQ(request(*client, "echo", *end), "second");
}

// Somebody on this machine who has found the port on which a requester waits for its server, and
// who comes before the server.
class Stranger {
public:
    // On a socket of this user unless one is given, to that address of this machine.
    Stranger(int32_t port, const std::string& firstWords,
             platform::Socket socket = platform::kNoSocket, uint32_t host = platform::kLoopbackHost)
        : socket_(socket != platform::kNoSocket ? socket : platform::create_socket()) {
        platform::connect_socket(socket_, {host, static_cast<uint16_t>(port)});
        say(firstWords);
    }
    struct Connected {
        platform::Socket socket = platform::kNoSocket;
    };
    // On a socket that has connected already.
    Stranger(Connected connected, const std::string& firstWords) : socket_(connected.socket) {
        say(firstWords);
    }
    Stranger(const Stranger&) = delete;
    Stranger& operator=(const Stranger&) = delete;
    ~Stranger() { platform::close_socket(socket_); }

    // Before anybody has accepted the connection, so that no process holds this end.
    void hangUp() {
        test::close_and_let_go(std::exchange(socket_, platform::kNoSocket));
        closed = true;
    }

    // Sends back what comes, as if from the other end: enough to finish a negotiation that the
    // requester begins.
    void serve() {
        platform::SocketWatch watch{socket_, platform::kSocketReadable};
        if (closed || platform::wait_for_sockets({&watch, 1}, std::chrono::microseconds(0)) < 1) {
            return;
        }
        char bytes[4096];
        const int64_t count = platform::receive_from_socket(socket_, bytes, sizeof bytes);
        if (count <= 0) {
            closed = true;
            return;
        }
        heard.append(bytes, static_cast<size_t>(count));
        std::string_view rest(heard);
        while (std::optional<test::Packet> packet = test::Packet::take(rest)) {
            std::swap(packet->source, packet->destination);
            const std::string answer = packet->bytes();
            platform::send_to_socket(socket_, answer.data(), answer.size());
        }
        heard.erase(0, heard.size() - rest.size());
        ++packets;
    }

    bool closed = false;
    std::string heard;
    int packets = 0;

private:
    void say(const std::string& words) {
        platform::send_to_socket(socket_, words.data(), words.size());
    }

    platform::Socket socket_ = platform::kNoSocket;
};

// What one who comes to a direct requester says first, from the numbers that the router
// announced: the service's and the requester's. A number of 0 takes the announced one.
std::function<std::string(std::pair<uint32_t, uint32_t>)> first_words(uint32_t source,
                                                                      uint32_t destination,
                                                                      int32_t type, int32_t id) {
    return [=](std::pair<uint32_t, uint32_t> announced) {
        const auto pick = [](uint32_t number, uint32_t fallback) {
            return number != 0 ? number : fallback;
        };
        return test::Packet{.source = pick(source, announced.first),
                            .destination = pick(destination, announced.second),
                            .type = type,
                            .id = id,
                            .body = "name:x vstamp:\"1\" flags:0"}
            .bytes();
    };
}

// The words of the server itself.
const auto kServersWords = first_words(0, 0, test::Packet::kControl, test::Packet::kNegotiateId);

TEST_F(Connections, ADirectRequesterTakesOnlyTheServerThatTheRouterAnnounced) {
    constexpr const char* kClosed =
        "Failed to accept direct connection: Error code 1: [DirectConnect]: Closed a client "
        "that the router did not announce.\n";
    // Whatever a stranger says first, only the server's NEGOTIATE from the service's number to
    // the requester's is taken, and from this machine only when this user's process says it.
    using test::Packet;
    const uint32_t beside_loopback = test::address_beside_loopback();
    struct Case {
        const char* what;
        std::function<std::string(std::pair<uint32_t, uint32_t>)> firstWords;
        const char* logged;
        bool otherUser = false;
        bool serverElsewhere = false;
        uint32_t from = platform::kLoopbackHost;
        bool hangsUp = false;
    } const cases[] = {
        {"one who waits to be spoken to", [](auto) { return std::string(); }, nullptr},
        {"one who speaks first, with other numbers",
         first_words(99, 98, Packet::kControl, Packet::kNegotiateId), kClosed},
        {"another source", first_words(99, 0, Packet::kControl, Packet::kNegotiateId), kClosed},
        {"another destination", first_words(0, 98, Packet::kControl, Packet::kNegotiateId),
         kClosed},
        {"the numbers, but no control packet",
         first_words(0, 0, Packet::kAscii, Packet::kNegotiateId), kClosed},
        {"the numbers, but another control message",
         first_words(0, 0, Packet::kControl, Packet::kSyncId), kClosed},
        {"another user, with the server's very words", kServersWords, kClosed, true},
        {"another user, for a server elsewhere", kServersWords, kClosed, true, true},
        {"another user at another address of this machine, for a server elsewhere", kServersWords,
         kClosed, true, true, beside_loopback},
        {"one elsewhere, with other numbers",
         first_words(99, 98, Packet::kControl, Packet::kNegotiateId), kClosed, false, true},
        // The kernel's table shows a socket that its process let go as root's, whoever made it.
        {"another user, with the server's very words, who hangs up before the accept",
         kServersWords, kClosed, true, false, platform::kLoopbackHost, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.from == 0) continue;
        const platform::Socket socket =
            c.otherUser ? test::socket_of_other_user() : platform::kNoSocket;
        if (c.otherUser && socket == platform::kNoSocket) continue;
        router.elsewhere.clear();
        if (c.serverElsewhere) router.elsewhere = {test::Router::kFirstPluginId};
        std::unique_ptr<Stranger> stranger;
        router.on_connection_request = [&](const test::Router::Message& request) {
            stranger = std::make_unique<Stranger>(
                static_cast<int32_t>(request.fields["direct_connect_port"].number),
                c.firstWords(router.lastConnectionRNs()), socket, c.from);
            if (c.hangsUp) stranger->hangUp();
        };
        test::ActingRetryHandler watching([&] {
            pump();
            if (stranger) stranger->serve();
        });
        Lines log;
        client->setLog(std::make_unique<CollectingLog>(log));
        end = test::make_ask_end();
        ASSERT_TRUE(
            client->connectToServiceOnPlugin("echo", end.get(), 3, &watching, true, nullptr));
        ASSERT_NE(stranger, nullptr);
        ASSERT_TRUE(until([&] {
            stranger->serve();
            return stranger->closed;
        }));
        EXPECT_EQ(stranger->heard, "") << "the stranger was told nothing";
        EXPECT_EQ(ask(*end, "x"), "echo: x");
        EXPECT_EQ(router.forwarded_packets, 0u);
        Lines expected;
        if (c.logged) expected.push_back(c.logged);
        expected.push_back("Accepted direct connection.\n");
        EXPECT_EQ(Lines(log.begin(), log.begin() + std::min(log.size(), expected.size())),
                  expected);
        client->setLog(nullptr);
        EXPECT_TRUE(client->dropServiceConnection(end.get(), rt, false));
        settle();
    }
    router.on_connection_request = nullptr;
    expectNothingLeft();
}

TEST_F(Connections, ADirectRequesterTakesAServerOfThisUserThatComesOverIPv6) {
    uint16_t unused = 0;
    const platform::Socket probe = test::dual_stack_listener(&unused);
    if (probe == platform::kNoSocket) GTEST_SKIP() << "no socket over IPv6 can be had";
    platform::close_socket(probe);
    std::unique_ptr<Stranger> mapped;  // in place of the server
    router.on_connection_request = [&](const test::Router::Message& request) {
        const platform::Socket socket = test::mapped_loopback_client(
            static_cast<uint16_t>(request.fields["direct_connect_port"].number));
        if (socket != platform::kNoSocket) {
            mapped = std::make_unique<Stranger>(Stranger::Connected{socket},
                                                kServersWords(router.lastConnectionRNs()));
        }
    };
    test::ActingRetryHandler watching([&] {
        pump();
        if (mapped) mapped->serve();
    });
    Lines log;
    client->setLog(std::make_unique<CollectingLog>(log));
    const ScopeExit forget([&] { client->setLog(nullptr); });
    ASSERT_TRUE(client->connectToServiceOnPlugin("echo", end.get(), 3, &watching, true, nullptr));
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(log.front(), "Accepted direct connection.\n");
    EXPECT_NE(end->getTransport(), client->getTransport());
    EXPECT_GT(mapped->packets, 0) << "it is the one negotiated with";
    router.on_connection_request = nullptr;
    EXPECT_TRUE(client->dropServiceConnection(end.get(), rt, false));
}

// Any address of the loopback network is this machine's, as is any that an interface has, and
// where the interfaces cannot be listed, every address counts as this machine's.
TEST_F(Connections, ADirectRequesterTakesNobodyOfThisMachineWhenTheSystemDoesNotTellWhose) {
    if (!test::can_hide_system_files()) GTEST_SKIP() << "the system's tables cannot be hidden";
    const uint32_t beside_loopback = test::address_beside_loopback();
    constexpr uint32_t kOtherLoopback = 0x7F000002;
    const struct {
        const char* what;
        uint32_t from;  // 0 for the address that it connects to
        uint32_t to;
        bool interfacesListed = true;
    } cases[] = {
        {"another address of this machine", 0, beside_loopback},
        {"another account's process at another loopback address", kOtherLoopback,
         platform::kLoopbackHost},
        {"another address, where the interfaces cannot be listed", 0, beside_loopback, false},
    };
    for (const auto& c : cases) {
        if (c.to == 0) continue;  // no address beside loopback
        EXPECT_EXIT(
            {
                SCOPED_TRACE(c.what);
                test::hide_connection_tables();
                if (!c.interfacesListed) test::hide_interfaces();
                router.elsewhere = {test::Router::kFirstPluginId};
                std::unique_ptr<Stranger> stranger;
                router.on_connection_request = [&](const test::Router::Message& request) {
                    platform::Socket socket = platform::kNoSocket;
                    if (c.from != 0) {
                        socket = test::socket_of_other_user();
                        if (socket == platform::kNoSocket) socket = platform::create_socket();
                        EXPECT_TRUE(platform::bind_socket(socket, {c.from, 0}));
                    }
                    stranger = std::make_unique<Stranger>(
                        static_cast<int32_t>(request.fields["direct_connect_port"].number),
                        kServersWords(router.lastConnectionRNs()), socket, c.to);
                };
                test::ActingRetryHandler watching([&] {
                    pump();
                    if (stranger) stranger->serve();
                });
                Lines log;
                client->setLog(std::make_unique<CollectingLog>(log));
                // Nor is the server, which is then left waiting on its own transport.
                EXPECT_FALSE(client->connectToServiceOnPlugin("echo", end.get(), 3, &watching, true,
                                                              nullptr));
                EXPECT_TRUE(stranger && stranger->packets == 0) << "the stranger was told nothing";
                EXPECT_EQ(Lines(log.begin(), log.begin() + std::min<size_t>(log.size(), 2)),
                          Lines(2,
                                "Failed to accept direct connection: Error code 1: "
                                "[DirectConnect]: Closed a client of this machine whose user the "
                                "system does not tell.\n"));
                test::exit_with_test_result();
            },
            testing::ExitedWithCode(EXIT_SUCCESS), "")
            << c.what;
    }
}

// No table of this machine lists a connection from another, and no account of this one is known
// there: what it says first tells the server from a stranger.
TEST_F(Connections, ADirectRequesterTakesAServerElsewhereByItsNumbers) {
    if (!test::can_hide_system_files()) GTEST_SKIP() << "the system's tables cannot be hidden";
    if (std::system("ip -V > /dev/null 2>&1") != 0) GTEST_SKIP() << "no ip command for a network";
    EXPECT_EXIT(
        {
            uint32_t elsewhere = 0;
            uint32_t here = 0;
            ASSERT_TRUE(test::join_network_with_another_machine(&elsewhere, &here));
            test::hide_connection_tables();
            router.elsewhere = {test::Router::kFirstPluginId};
            std::unique_ptr<Stranger> remote;  // in place of the real server
            router.on_connection_request = [&](const test::Router::Message& request) {
                const platform::Socket socket = platform::create_socket();
                EXPECT_TRUE(platform::bind_socket(socket, {elsewhere, 0}));
                remote = std::make_unique<Stranger>(
                    static_cast<int32_t>(request.fields["direct_connect_port"].number),
                    kServersWords(router.lastConnectionRNs()), socket, here);
            };
            test::ActingRetryHandler watching([&] {
                pump();
                if (remote) remote->serve();
            });
            Lines log;
            client->setLog(std::make_unique<CollectingLog>(log));
            EXPECT_TRUE(
                client->connectToServiceOnPlugin("echo", end.get(), 3, &watching, true, nullptr));
            EXPECT_THAT(log, testing::Contains("Accepted direct connection.\n"));
            EXPECT_TRUE(remote && remote->packets > 0) << "it is the one negotiated with";
            client->setLog(nullptr);
            test::exit_with_test_result();
        },
        testing::ExitedWithCode(EXIT_SUCCESS), "");
}

TEST_F(Connections, ADirectRequesterListensOnOtherInterfacesOnlyForAServerElsewhere) {
    bool reachedElsewhere = false;
    router.on_connection_request = [&](const test::Router::Message& request) {
        const auto port = static_cast<int32_t>(request.fields["direct_connect_port"].number);
        // Also a loopback address, but not the one on which the requester listens.
        const auto probe = make_ref<STPTransport>();
        probe->connect("127.0.0.2", port);
        reachedElsewhere = probe->isConnected();
    };
    ASSERT_EQ(request(*client, "echo", *end, true), "connected");
    EXPECT_FALSE(reachedElsewhere) << "nobody says where the service runs";
    EXPECT_TRUE(client->dropServiceConnection(end.get(), rt, false));
    end = test::make_ask_end();
    ASSERT_TRUE(client->connectToServiceOnPlugin("echo", end.get(), 3, rt, true, nullptr));
    EXPECT_FALSE(reachedElsewhere) << "its plugin is on this machine";
    EXPECT_TRUE(client->dropServiceConnection(end.get(), rt, false));

    router.elsewhere = {3};
    end = test::make_ask_end();
    ASSERT_TRUE(client->connectToServiceOnPlugin("echo", end.get(), 3, rt, true, nullptr));
    EXPECT_TRUE(reachedElsewhere) << "its plugin is on another machine";
    EXPECT_EQ(ask(*end, "x"), "echo: x") << "and yet only the announced server is taken";
    EXPECT_TRUE(client->dropServiceConnection(end.get(), rt, false));
    router.on_connection_request = nullptr;
    expectNothingLeft();
}

TEST_F(Connections, FallingBackToTheRouterClosesTheListeningSocket) {
    router.passes_on_direct_requests = false;
    ASSERT_EQ(request(*client, "echo", *end, true), "connected");
    EXPECT_EQ(end->getTransport(), client->getTransport());
    EXPECT_EQ(ask(*end, "x"), "echo: x");
    EXPECT_FALSE(listens());
}

TEST_F(Connections, ANegotiationThatTimesOutIsUndoneOnBothSides) {
    router.forwards_packets = false;
    test::ActingRetryHandler impatient([&] {
        pump();
        if (end->getTransport()) impatient.setTimeout(0);
    });
    EXPECT_FALSE(
        client->connectToServiceOnPlugin("echo", end.get(), 3, &impatient, false, nullptr));
    expectNothingLeft();
    EXPECT_EQ(factory.outcomes, Lines({"down"}));
}

TEST_F(Connections, AServerThatCannotSendItsTablesEndsTheRequestersWait) {
    factory.on_created = [](STPSpecClass& created) { created.markSendDown(); };
    // The acceptance and the drop arrive together.
    EXPECT_EQ(request(*client, "echo", *end), "accepted: (null)");
    EXPECT_TRUE(end->isDown());
    EXPECT_EQ(
        messages.take(),
        Lines({"warning: failed to negotiate - [sendNegotiate]: virtual connection is down"}));
    expectNothingLeft();
}

TEST_F(Connections, AServerThatEndsWhileNegotiatingEndsTheRequestersWait) {
    router.forwards_packets = false;
    test::ActingRetryHandler killing([&] {
        if (end->getTransport()) server.reset();
        pump();
    });
    EXPECT_FALSE(client->connectToServiceOnPlugin("echo", end.get(), 3, &killing, false, nullptr));
    EXPECT_TRUE(end->isDown());
    server = connectedProxy();
    expectNothingLeft();
}

TEST_F(Connections, ADirectRequesterThatHangsUpIsGivenUp) {
    router.faults = {{"ConnectionAcceptedEvent", Fault::Stall}};
    test::ActingRetryHandler impatient([&] {
        pump();
        if (server->getNumServiceConnections() > 0) impatient.setTimeout(0);
    });
    EXPECT_FALSE(client->connectToServiceOnPlugin("echo", end.get(), 3, &impatient, true, nullptr));
    ASSERT_TRUE(until([&] { return !factory.outcomes.empty(); }));
    EXPECT_EQ(factory.outcomes, Lines({"down"}));
    expectNothingLeft();
}

TEST_F(Connections, OneThatTheFactoryDropsAtOnceIsNotCounted) {
    factory.on_finished = [&](STPSpecClass& conn) {
        server->dropServiceConnection(&conn, rt, true);
    };
    request(*client, "echo", *end);
    ASSERT_TRUE(until([&] { return end->isDown(); }));
    expectNothingLeft();
}

// The release of the number is only queued by the drop, and the end waits for nothing.
TEST_F(Connections, AProgramThatEndsRightAfterADropStillReleasesItsNumber) {
    ASSERT_EQ(request(*client, "echo", *end), "connected");
    ASSERT_TRUE(client->dropServiceConnection(end.get(), rt, false));
    const size_t plugins = router.connectedCount();
    client.reset();
    ASSERT_TRUE(until([&] { return router.connectedCount() < plugins; }));
    EXPECT_EQ(router.requesterRNsInUse(), 0u);
}

TEST_F(Connections, MessagesThatCanNeverBeDeliveredDoNotKeepAServerAlive) {
    const STPMessageDepthGuard waiting(true);
    const auto dropWithAMessageWaiting = [&](bool direct) {
        end = test::make_ask_end();
        ASSERT_EQ(request(*client, "echo", *end, direct), "connected");
        const Ref transport(server->findConnectionByPluginId(4)->getTransport());
        STPCall(*end, 0, {.flags = stp_flag::kOneWay | stp_flag::kConversationBound}).send();
        ASSERT_TRUE(until([&] { return transport->hasDelayedMessages(); }));
        client->dropServiceConnection(end.get(), rt, false);
        settle();
    };
    dropWithAMessageWaiting(true);
    EXPECT_EQ(factory.getCreatedCount(), 0);
    dropWithAMessageWaiting(false);
    EXPECT_EQ(factory.getCreatedCount(), 1) << "the router's transport may yet deliver it";
    server.reset();
    EXPECT_EQ(factory.getCreatedCount(), 0);
}

TEST_F(Connections, ASharedObjectIsLoadedAndAnswers) {
    static constexpr STPMessageEntry kRequests[] = {{"get_detect_rank", "", 0, stp_flag::kRequest}};
    end =
        make_ref<test::ScriptedConnection>(STPInterface{.role = "client", .sendTable = kRequests});
    router.shared_objects = {{"jedecFlash_so", test::built_library("jedecflash")},
                             {"missing", dir / "missing"}};
    EXPECT_EQ(request(*client, "missing", *end), "found: (null)");
    EXPECT_EQ(messages.take(),
              Lines({"error: Unable to setup connection to shared object service."}));

    ASSERT_EQ(request(*client, "jedecFlash_so", *end), "connected");
    // These are the numbers of the link, and say nothing about it when the router uses them.
    router.send(4, "ConnectionDroppedEvent", Tagged().num("serviceRN", 1).num("remoteRN", 2));
    sync(*client);
    {
        STPCall call(*end, 0, {});
        ASSERT_TRUE(call.accepted() && call.send());
        EXPECT_EQ(call.reply().parseNamedNum("rank"), 100u);
    }
    EXPECT_TRUE(client->dropServiceConnection(end.get(), rt, false));
    EXPECT_EQ(sync(*client), Lines());
    expectNothingLeft();
}

TEST_F(Connections, ALogThatGoesIsForgottenEverywhere) {
    Lines first, second;
    client->setLog(std::make_unique<CollectingLog>(first));
    const auto dropped = test::make_ask_end();
    ASSERT_EQ(request(*client, "echo", *dropped), "connected");
    ASSERT_EQ(request(*client, "echo", *end, true), "connected");
    client->dropServiceConnection(dropped.get(), rt, false);

    client->setLog(std::make_unique<CollectingLog>(second));
    ask(*dropped, "a");
    ask(*end, "b");
    EXPECT_EQ(second, Lines({"SEND: ask: b\n"}));
    client.reset();
    EXPECT_EQ(second.back(), "Destroying ServiceRouter_Proxy.\n");
    EXPECT_EQ(end->sendLog(), nullptr);
    EXPECT_EQ(dropped->receiveLog(), nullptr);
}

// While muted, a log hides from the connections' sendLog() and receiveLog().
class MutableLog : public CollectingLog {
public:
    using CollectingLog::CollectingLog;
    bool isReceived() const override { return !muted; }

    bool muted = false;
};

TEST_F(Connections, AMutedLogIsWithdrawnAsWell) {
    Lines first, second;
    auto owned = std::make_unique<MutableLog>(first);
    MutableLog* const muted = owned.get();
    const Ref<Proxy> proxy = makeProxy();
    proxy->setLog(std::move(owned));
    ASSERT_TRUE(proxy->connectToSpecifiedRouter(true, "127.0.0.1", router.port(), rt));
    ASSERT_EQ(request(*proxy, "echo", *end), "connected");

    muted->muted = true;
    EXPECT_TRUE(proxy->dropServiceConnection(end.get(), rt, false));
    muted->muted = false;
    EXPECT_EQ(end->sendLog(), nullptr);
    EXPECT_EQ(end->receiveLog(), nullptr);

    muted->muted = true;
    proxy->setLog(std::make_unique<CollectingLog>(second));
    sync(*proxy);
    EXPECT_THAT(second, testing::Contains(HasSubstr("RequestPluginIdForService")))
        << "the router connection has the new log";
}

TEST_F(Connections, LogLinesAreForwardedOnRequest) {
    const std::string question(20000, 'q');
    for (const bool full : {false, true}) {
        router.send(4, "StartLogging", Tagged().flag("log_full_message", full));
        sync(*client);
        EXPECT_EQ(end->sendLog(), nullptr) << "the previous log has gone";
        end = test::make_ask_end();
        ASSERT_EQ(request(*client, "echo", *end), "connected");
        ask(*end, question);

        const std::string line = router.last("LogMessageEvent")->fields["message"].text;
        EXPECT_THAT(line, HasSubstr("(" + std::to_string(gen_getpid()) + "): Ask(" +
                                    std::to_string(end->getLocalRN()) + ",10): SEND: ask: qqq"));
        EXPECT_EQ(line.ends_with(question + "\n"), full);
    }
}

TEST_F(Connections, AWaitOnOneConnectionEndsWithItOrWithItsTime) {
    test::CapturedLog host;
    ServiceConnRetryHandler patient(end.get(), 60000, client.get()),
        hasty(end.get(), 0, client.get());
    patient.start();
    hasty.start();
    EXPECT_TRUE(patient.retryOp() && !hasty.retryOp());
    host.takeTexts(kRetryLogCategory);
    end->markDown();
    EXPECT_FALSE(patient.retryOp());
    EXPECT_EQ(host.takeTexts(kRetryLogCategory),
              Lines({"bool ServiceConnRetryHandler::retryOp(): Connection down"}));
}

}  // namespace
