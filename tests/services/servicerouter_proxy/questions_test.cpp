// Questions to the router, and how each wait ends when the router does not answer.
#include "router_fixture.h"
#include "shared/program_name.h"
#include "support/fresh_process.h"

namespace {

using Questions = WithRouter;

struct Question {
    const char* message;
    // True when the operation gave its failure value.
    bool (*fails)(Proxy& proxy, RetryHandler* rt);
};

const char* const kProgram[] = {"tool"};
constexpr const char* kCannotLaunchLine = "warning: Unable to launch service router.";

const Question kQuestions[] = {
    {"RequestLocation",
     [](Proxy& p, RetryHandler* rt) { return !p.getRouterLocation(nullptr, nullptr, rt); }},
    {"RequestPluginIdForService",
     [](Proxy& p, RetryHandler* rt) {
         bool found = true;
         return p.getPluginIdForService("s", nullptr, rt, false, &found) == -1 && !found;
     }},
    {"RequestPluginLaunch",
     [](Proxy& p, RetryHandler* rt) {
         return p.launchPlugin(kProgram, 1, rt, true, nullptr, nullptr) == -1;
     }},
    {"RequestPluginConnect",
     [](Proxy& p, RetryHandler* rt) {
         HookText errors;
         return p.connectPlugin("host", 1, rt, &errors) == -1 && !errors;
     }},
    {"RequestValueOfNameOnPlugin",
     [](Proxy& p, RetryHandler* rt) { return !p.getCwdOfPlugin(p.getPluginId(), rt); }},
    {"RequestServiceConnection",
     [](Proxy& p, RetryHandler* rt) {
         return !p.connectToServiceOnPlugin("s", test::make_ask_end().get(), 1, rt, true, nullptr);
     }},
    {"NumPersistentServices",
     [](Proxy& p, RetryHandler* rt) { return p.getNumPersistentServices(rt, nullptr) == -1; }},
    {"GetConnectedPluginInfo",
     [](Proxy& p, RetryHandler* rt) {
         ConnectedPluginInfoList plugins;
         return !p.getConnectedPluginInfo(rt, &plugins);
     }},
    // Waits under the connection's own handler.
    {"GetEnvironmentVariable",
     [](Proxy& p, RetryHandler*) { return !p.getEnvironmentVariable("V"); }},
};

std::string without_returns(std::string text) {
    std::erase(text, '\r');
    return text;
}

TEST_F(Questions, EveryWaitEndsWhenTheRouterMisbehaves) {
    for (const Question& question : kQuestions) {
        SCOPED_TRACE(question.message);
        for (const Fault fault : {Fault::Stall, Fault::Die, Fault::Garble}) {
            test::Router broken;
            const auto pass = [&] {
                broken.pump();
                pump();
            };
            // Only a router that stays and is silent needs a time limit.
            const uint32_t limit = fault == Fault::Stall ? 10 : RetryHandler::kNoLimit;
            test::ActingRetryHandler wait(pass, RetryHandler::kNoLimit);
            const auto proxy = makeProxy();
            proxy->setRetryHandler(std::make_unique<test::ActingRetryHandler>(pass, limit));
            ASSERT_TRUE(proxy->connectToSpecifiedRouter(true, "127.0.0.1", broken.port(), &wait));
            broken.faults[question.message] = fault;
            wait.setTimeout(limit);
            EXPECT_TRUE(question.fails(*proxy, &wait));
            EXPECT_EQ(proxy->isUsable(), fault == Fault::Stall);
        }
    }
}

TEST_F(Questions, OneThatCannotBeSentFailsWithoutAWait) {
    for (const Question& question : kQuestions) router.unsupported.insert(question.message);
    router.unsupported.insert({"DumpPluginLog", "DebugPlugin", "ShutdownNow"});
    ASSERT_TRUE(createGlobal({}));
    Proxy& proxy = globalProxy();
    test::ActingRetryHandler never([] { ADD_FAILURE() << "waited"; }, 0);

    for (const Question& question : kQuestions) {
        EXPECT_TRUE(question.fails(proxy, &never)) << question.message;
    }
    EXPECT_FALSE(proxy.dumpPluginLog(1, "", false, "", "", 0));
    EXPECT_FALSE(proxy.debugPlugin("tool", true));
    EXPECT_FALSE(proxy.shutdownRouter(""));
    EXPECT_FALSE(Proxy::waitForPersistentServices(&never, 60000)) << "the router is alive";
    router.die();
    ASSERT_TRUE(until([&] { return !proxy.isUsable(); }));
    EXPECT_TRUE(Proxy::waitForPersistentServices(&never, 60000));

    Proxy::releaseGlobalProxy();
    EXPECT_TRUE(Proxy::waitForPersistentServices(&never, 60000));
    EXPECT_FALSE(Proxy::reportPersistentServices(&never));
}

TEST_F(Questions, TheFirstLocationStays) {
    const auto proxy = connectedProxy();
    const char* host = nullptr;
    int32_t port = 0;
    ASSERT_TRUE(proxy->getRouterLocation(&host, &port, rt));
    router.send(3, "LocationEvent", Tagged().str("hostname", "later").num("port", 1));
    sync(*proxy);
    ASSERT_TRUE(proxy->getRouterLocation(&host, &port, rt));
    EXPECT_STREQ(host, "127.0.0.1");
    EXPECT_EQ(port, router.port());
}

TEST_F(Questions, AnAnswerWithoutItsValueEndsTheWait) {
    const auto proxy = connectedProxy();
    router.handlers["RequestLocation"] = [&](auto&) { router.send(3, "LocationEvent", {}); };
    rt->setTimeout(RetryHandler::kNoLimit);
    EXPECT_FALSE(proxy->getRouterLocation(nullptr, nullptr, rt));
    router.send(3, "PluginId", Tagged().num("plugin_id", -1));
    sync(*proxy);
    EXPECT_FALSE(proxy->awaitPluginId(rt));
}

TEST_F(Questions, AValueThatANestedQuestionTookAlsoEndsTheOuterWait) {
    const auto proxy = connectedProxy();
    int passes = 0;
    test::ActingRetryHandler nesting([&] {
        if (++passes > 1) nesting.setTimeout(0);
        // Both answers arrive in one read.
        for (int answer = 0; answer < 2; ++answer) {
            router.send(3, "ValueOfNameOnPluginEvent",
                        Tagged().num("plugin_id", 9).str("name", "cwd").str("value", "/there"));
        }
        EXPECT_STREQ(proxy->getCwdOfPlugin(9, rt), "/there");
    });
    EXPECT_STREQ(proxy->getCwdOfPlugin(9, &nesting), "/there");
    EXPECT_EQ(passes, 1);

    router.send(3, "ValueOfNameOnPluginEvent", Tagged().str("name", "n").str("value", "v"));
    EXPECT_EQ(test::text(proxy->awaitValueOfNameOnPlugin(0, "n", rt)), "v");
}

TEST_F(Questions, ARequestForAConnectionSaysWhyItsWaitEnded) {
    const auto end = test::make_ask_end();
    auto proxy = connectedProxy();
    const auto interruptedBy = [&](std::function<void(const test::Router::Message&)> action) {
        router.handlers["RequestServiceConnection"] = std::move(action);
        const std::string reason = request(*proxy, "s", *end, true);
        rt->setTimeout(60000);
        return reason.substr(0, reason.rfind(" while waiting for connection."));
    };
    EXPECT_EQ(interruptedBy([&](auto&) { rt->setTimeout(0); }), "Timed out");
    EXPECT_EQ(interruptedBy([&](auto& request) {
                  const int32_t port = request.fields["direct_connect_port"].number;
                  make_ref<STPTransport>()->connect("127.0.0.1", port);
                  rt->setTimeout(0);
              }),
              "Timed out")
        << "a client that comes and goes is nobody whom the requester waits for";
    EXPECT_EQ(interruptedBy([&](auto&) { proxy->markDown(); }), "Connection was marked down");

    proxy = connectedProxy();
    router.handlers.clear();
    router.faults["RequestServiceConnection"] = Fault::Die;
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(request(*proxy, "s", *end), "Transport died while waiting for connection.");
    }
}

TEST_F(Questions, ConnectingAPluginPassesOnTheReason) {
    const auto proxy = connectedProxy();
    HookText errors;
    EXPECT_EQ(proxy->connectPlugin("", 1, rt, &errors), -1);
    EXPECT_EQ(test::text(errors), "Invalid host specified.");
    EXPECT_EQ(proxy->launchPluginCommand("", rt, true, &errors), -1);
    EXPECT_EQ(sync(*proxy), Lines());
    EXPECT_EQ(proxy->connectPlugin("far", 81, rt, &errors), -1);
    EXPECT_EQ(test::text(errors), "nobody at far:81");

    std::remove(location_file.c_str());
    EXPECT_FALSE(createGlobal({}));
    EXPECT_EQ(globalProxy().connectPlugin("far", 81, rt, &errors), -1);
    EXPECT_EQ(test::text(errors), "Unable to connect to ServiceRouter.");
}

TEST_F(Questions, PersistentServicesAreCountedListedAndAwaited) {
    ASSERT_TRUE(createGlobal({}));
    auto named = connectedProxy();
    const auto unnamed = connectedProxy();
    const auto passing = connectedProxy();
    ASSERT_TRUE(passing->setPersistent(false, rt, nullptr));
    int32_t total = 0;
    EXPECT_EQ(passing->getNumPersistentServices(rt, &total), 3);
    EXPECT_EQ(total, 4);
    EXPECT_FALSE(Proxy::waitForPersistentServices(rt, 1));

    testing::internal::CaptureStderr();
    EXPECT_TRUE(Proxy::reportPersistentServices(rt));
    EXPECT_EQ(without_returns(testing::internal::GetCapturedStderr()),
              "ERROR: 3 persistent services still alive, only 1 expected. Still connected:\n"
              "\teven, PluginId: 4, persistent: 1\n"
              "\tUnnamed, PluginId: 5, persistent: 1\n");

    named.reset();
    unnamed->setPersistent(false, rt, nullptr);
    EXPECT_TRUE(Proxy::waitForPersistentServices(rt, 60000));
    EXPECT_FALSE(Proxy::reportPersistentServices(rt));
}

TEST_F(Questions, OnlyAnEndWithoutARequestToDisconnectIsAbnormal) {
    gen_setprogname("tool");
    testing::internal::CaptureStderr();
    makeProxy();
    Proxy::setReportAbnormalShutdown(true);
    makeProxy()->requestDisconnect(rt);
    makeProxy();
    Proxy::setReportAbnormalShutdown(false);
    EXPECT_EQ(without_returns(testing::internal::GetCapturedStderr()),
              "tool: Abnormal servicerouter proxy shutdown.\n");
}

// Cookies belong to the process, so this runs in a new one, where nothing has taken any yet.
TEST_F(Questions, CookiesAreCountedForTheWholeProcessFromOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto body = [this] {
        const Ref<Proxy> first = makeProxy();
        EXPECT_EQ(first->getPluginIdForService("s", nullptr, rt, false, nullptr), -1);
        EXPECT_THAT(messages.take(), testing::Contains(kCannotLaunchLine))
            << "it found no router, and took a cookie all the same";

        const Ref<Proxy> second = connectedProxy();
        const char* const program[] = {"tool"};
        EXPECT_EQ(second->launchPlugin(program, 1, rt, true, nullptr, nullptr), -1);
        ASSERT_TRUE(first->connectToSpecifiedRouter(true, "127.0.0.1", router.port(), rt));
        EXPECT_EQ(first->getPluginIdForService("s", nullptr, rt, false, nullptr), -1);
        std::vector<int64_t> cookies;
        for (const auto& message : router.received) {
            if (message.fields.name == "RequestPluginLaunch" ||
                message.fields.name == "RequestPluginIdForService") {
                cookies.push_back(message.fields["cookie"].number);
            }
        }
        // connectedProxy() asks two questions of its own on the way.
        EXPECT_EQ(cookies, (std::vector<int64_t>{2, 3, 4, 5}));
    };
    EXPECT_EXIT((body(), test::exit_with_test_result()), testing::ExitedWithCode(EXIT_SUCCESS), "");
}

}  // namespace
