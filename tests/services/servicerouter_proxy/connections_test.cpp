// Service connections with both ends in this process, where both can be watched.
#include "router_fixture.h"
#include "shared/indgensys/process.h"
#include "shared/libcxxutil/ut_idle.h"
#include "support/build_output.h"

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

TEST_F(Connections, ADirectServerThatWasNotNoticedYetIsStillTaken) {
    // Serves everything but the listening socket, until the reply is there.
    test::ActingRetryHandler blind([&] {
        if (end->getTransport()) return pump();
        router.pump();
        server->getTransport()->serviceOnce(0);
        client->getTransport()->serviceOnce(0);
    });
    Lines log;
    client->setLog(std::make_unique<CollectingLog>(log));
    ASSERT_TRUE(client->connectToServiceOnPlugin("echo", end.get(), 3, &blind, true, nullptr));
    EXPECT_EQ(ask(*end, "x"), "echo: x");
    EXPECT_EQ(router.forwarded_packets, 0u);
    EXPECT_EQ(log.at(0), "Accepted direct connection.\n");
    client->setLog(nullptr);
    EXPECT_TRUE(client->dropServiceConnection(end.get(), rt, false));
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
    ServiceConnRetryHandler patient(end.get(), 60000, client.get()),
        hasty(end.get(), 0, client.get());
    patient.start();
    hasty.start();
    EXPECT_TRUE(patient.retryOp() && !hasty.retryOp());
    end->markDown();
    EXPECT_FALSE(patient.retryOp());
}

}  // namespace
