// Two real programs: this one, and router_plugin, which serves under Svc_EventLoop.
#include <cstring>
#include <filesystem>

#include "platform/environment.h"
#include "router_fixture.h"
#include "shared/indgen/paths.h"
#include "shared/indgensys/environment.h"
#include "shared/indgensys/process.h"
#include "shared/scoped.h"
#include "support/build_output.h"

namespace {

class TwoPrograms : public WithRouter {
protected:
    void SetUp() override { ASSERT_TRUE(createGlobal({})); }

    Ref<test::ScriptedConnection> connect(bool direct = false) {
        auto end = test::make_ask_end();
        EXPECT_EQ(request(proxy, "plugin", *end, direct), "connected");
        return end;
    }

    Proxy& proxy = globalProxy();
};

TEST_F(TwoPrograms, CallsGoRoutedOrDirectAndEitherSideCanDrop) {
    startPlugin();
    const auto control = connect();
    EXPECT_EQ(ask(*control, "pid"), std::to_string(plugin.getChildPid(true)));

    for (const bool direct : {false, true}) {
        const auto ours = connect(direct);
        const auto theirs = connect(direct);
        EXPECT_EQ(ask(*control, "count"), "3");
        const size_t before = router.forwarded_packets;
        EXPECT_EQ(ask(*ours, "way"), direct ? "direct" : "routed");
        EXPECT_EQ(router.forwarded_packets - before, direct ? 0u : 2u);

        EXPECT_TRUE(proxy.dropServiceConnection(ours.get(), rt, false));
        EXPECT_EQ(ask(*control, "count"), "2");
        ask(*theirs, "drop");  // the news of the drop can overtake a direct answer
        ASSERT_TRUE(until([&] { return theirs->isDown(); }));
        EXPECT_EQ(ask(*control, "count"), "1");
        EXPECT_EQ(router.requesterRNsInUse(), 1u);
    }

    router.passes_on_direct_requests = false;
    EXPECT_EQ(ask(*connect(true), "way"), "routed");
    EXPECT_EQ(ask(*control, "quit"), "ok");
    EXPECT_EQ(pluginExitStatus(), kCleanExit);
    EXPECT_NE(router.last("RequestServiceRouterDisconnect"), nullptr);
    EXPECT_TRUE(until([&] { return proxy.getNumServiceConnections() == 0; }));
}

TEST_F(TwoPrograms, BothEndCleanlyWithDirectConnectionsOpen) {
    struct Witness : SRProxyShutdownListener {
        void proxyShutdown(Proxy*) override { ++calls; }
        int calls = 0;
    } witness;
    startPlugin();
    auto end = connect(true);
    const auto other = connectedProxy();
    const auto lasting = test::make_ask_end();
    ASSERT_EQ(request(*other, "plugin", *lasting, true), "connected");
    router.take();

    proxy.addShutdownListener(&witness);
    proxy.addShutdownListener(&witness);
    EXPECT_TRUE(proxy.removeShutdownListener(&witness));
    Proxy::destroyGlobalProxy(false);
    EXPECT_EQ(Proxy::getGlobalProxy(), nullptr);
    EXPECT_EQ(witness.calls, 1);
    EXPECT_TRUE(end->isDown() && end->getTransport()->isDead());
    EXPECT_EQ(end->getNumRefs(), 1);
    EXPECT_EQ(sync(*other), Lines({"RequestServiceRouterDisconnect"}));

    router.die();
    EXPECT_EQ(pluginExitStatus(), kCleanExit);
}

TEST_F(TwoPrograms, TheRouterCanEndAProgram) {
    startPlugin();
    EXPECT_TRUE(proxy.shutdownRouter("bye"));
    EXPECT_EQ(pluginExitStatus(), 0);
}

TEST_F(TwoPrograms, NamesAndPathsMeanWhatTheirOwnerMeans) {
    startPlugin();
    bool found = false;
    const int32_t id = proxy.getPluginIdForService("plugin", nullptr, rt, false, &found);
    ASSERT_TRUE(found);
    for (int round = 0; round < 2; ++round) {
        EXPECT_STREQ(proxy.getValueOfNameOnPlugin(id, "colour", rt), "blue");
        EXPECT_STREQ(proxy.getValueOfNameOnPlugin(id, "size", rt), nullptr);
        EXPECT_EQ(router.take().empty(), round == 1) << "answers are kept";
    }

    EXPECT_EQ(proxy.countPublishedResolvers(), 1) << "the working directory";
    proxy.addNameValueResolver(std::make_unique<NameValueResolver>("secret", "s", false));
    proxy.addNameValueResolver(std::make_unique<NameValueResolver>("cwd", "/ours", true));
    EXPECT_EQ(proxy.countPublishedResolvers(), 2);
    const auto end = connect();
    const Lines pairs = router.last("RequestServiceConnection")->fields["name_value_pairs"].texts();
    const std::string here = std::filesystem::current_path().generic_string();
    ASSERT_EQ(pairs.size(), 4u);
    EXPECT_EQ(slashed(pairs[1]), here);
    router.take();
    EXPECT_EQ(slashed(ask(*end, "resolve a/../b")), "/ours/b");
    EXPECT_EQ(router.take(), Lines()) << "the directory came with the request";

    const auto resolve = [&](STPSpecClass* connection, const char* path) {
        return slashed(proxy.resolvePathForConnection(connection, path, rt));
    };
    EXPECT_EQ(resolve(end.get(), "data/./in.txt"), dir / "home/data/in.txt");
    EXPECT_EQ(resolve(end.get(), "/a/../b"), "/b");
    EXPECT_EQ(resolve(end.get(), "http://a/../b"), "http://a/../b");
    EXPECT_EQ(resolve(nullptr, "a/../b"), "a/../b");
    EXPECT_EQ(slashed(proxy.resolvePathForPlugin(-1, "b", rt)), here + "/b");

    // The later resolver answers, and no global proxy is needed for the question.
    const auto other = connectedProxy();
    EXPECT_STREQ(other->getCwdOfPlugin(proxy.getPluginId(), rt), "/ours");
    Proxy::releaseGlobalProxy();
    EXPECT_EQ(slashed(other->resolvePathForPlugin(id, "b", rt)), dir / "home/b");
}

TEST_F(TwoPrograms, APluginIsStartedWithItsArgumentsDirectoryAndEnvironment) {
    const std::string program = test::built_program("router_plugin");
    const char* const argv[] = {program.c_str(), "two words", "\"quoted\""};
    const auto here = std::filesystem::current_path();
    dir.write("there/.keep", "");
    proxy.setEnvironmentVariable("ROUTER_TEST_NEW", "given");
    HookText errors;
    EXPECT_EQ(proxy.launchPlugin(argv, 3, rt, true, &errors, (dir / "there").c_str()), 4);
    EXPECT_EQ(test::text(errors), "");
    EXPECT_EQ(std::filesystem::current_path(), here);
    EXPECT_EQ(gen_getenv("ROUTER_TEST_NEW"), nullptr);

    ASSERT_TRUE(until([&] { return router.offers("plugin"); }));
    const auto end = connect();
    EXPECT_EQ(ask(*end, "args"), "[two words][\"quoted\"]");
    EXPECT_EQ(ask(*end, "cwd"), "there");
    EXPECT_EQ(ask(*end, "env ROUTER_TEST_NEW"), "given");
    const auto pid = static_cast<uint32_t>(std::stoul(ask(*end, "pid")));
    ASSERT_EQ(proxy.getLaunchedPluginPids().count(), 1u);
    EXPECT_FALSE(proxy.forgetLaunchedPlugin(proxy.getLaunchedPluginPids().front() + 1));

    router.die();
    Proxy::destroyGlobalProxy(true);
    EXPECT_FALSE(gen_process_alive(pid));
}

TEST_F(TwoPrograms, AnEnvironmentListOfOddLengthIsIgnoredWhole) {
    const std::string program = test::built_program("router_plugin");
    sync(proxy);
    router.send(3, "StartPlugin",
                Tagged()
                    .texts("args", {program, "-sr_connect_servicerouter_host", "127.0.0.1",
                                    "-sr_connect_servicerouter_port", std::to_string(router.port()),
                                    "-sr_client_start_cookie", "7"})
                    .num("cookie", 7)
                    .texts("envs", {"ROUTER_TEST_ODD", "set", "ROUTER_TEST_LEFT"}));
    ASSERT_TRUE(until([&] { return router.offers("plugin"); }));
    const auto end = connect();
    EXPECT_EQ(ask(*end, "env ROUTER_TEST_ODD"), "");
    EXPECT_EQ(gen_getenv("ROUTER_TEST_ODD"), nullptr);
    EXPECT_EQ(ask(*end, "quit"), "ok");
    EXPECT_TRUE(until([&] { return end->isDown(); }));
}

TEST_F(TwoPrograms, APluginThatOutstaysTheWaitIsReportedAndTerminated) {
    constexpr int32_t kShortWaitMs = 300;
    Proxy::setExitWaitMs(kShortWaitMs);
    const ScopeExit restore([] { Proxy::setExitWaitMs(30000); });
    const std::string line = "'" + test::built_program("router_plugin") + "'";
    ASSERT_EQ(proxy.launchPluginCommand(line.c_str(), rt, true, nullptr), 4);
    ASSERT_TRUE(until([&] { return router.offers("plugin"); }));
    const auto pid = static_cast<uint32_t>(std::stoul(ask(*connect(), "pid")));

    testing::internal::CaptureStderr();
    Proxy::destroyGlobalProxy(true);
    const std::string report = testing::internal::GetCapturedStderr();
    const std::string program = gen_basename(test::built_program("router_plugin").c_str());
    EXPECT_THAT(report, testing::HasSubstr(": plugin " + program + " (handle="));
    EXPECT_THAT(report, testing::EndsWith(" took more than 300 msecs to shut down, terminating "
                                          "process\n"));
    EXPECT_TRUE(until([&] { return !gen_process_alive(pid); }));
}

TEST_F(TwoPrograms, APluginOutlivesAProgramThatDoesNotWait) {
    const std::string line = "'" + test::built_program("router_plugin") + "'";
    ASSERT_EQ(proxy.launchPluginCommand(line.c_str(), rt, true, nullptr), 4);
    Proxy::destroyGlobalProxy(false);

    const auto other = connectedProxy();
    const auto end = test::make_ask_end();
    ASSERT_TRUE(until([&] { return router.offers("plugin"); }));
    ASSERT_EQ(request(*other, "plugin", *end), "connected");
    EXPECT_EQ(ask(*end, "quit"), "ok");
    EXPECT_TRUE(until([&] { return end->isDown(); }));
}

TEST_F(TwoPrograms, AStartThatFailsIsReportedAndChangesNothing) {
    gen_setenv("ROUTER_TEST_OLD", "kept");
    platform::restore_environment_variable("ROUTER_TEST_EMPTY", "");
    const auto environment = [] {
        std::set<std::string> variables;
        const std::string block = platform::environment_block();
        for (const char* at = block.c_str(); *at; at += std::strlen(at) + 1) variables.insert(at);
        return variables;
    };
    const auto before = environment();
    sync(proxy);

    const std::string missing = dir / "missing";
    router.send(3, "StartPlugin", Tagged().texts("args", Lines(6, missing)).num("cookie", 1));
    // clang-format off
    Lines envs = {"ROUTER_TEST_OLD", "a", "ROUTER_TEST_OLD", "b",
                  "ROUTER_TEST_NEW", "c", "ROUTER_TEST_NEW", "d",
                  "ROUTER_TEST_OLD=x", "e", "", "f"};
    // clang-format on
    if (std::getenv("ROUTER_TEST_EMPTY")) envs.insert(envs.end(), {"ROUTER_TEST_EMPTY", "g"});
    router.send(3, "StartPlugin",
                Tagged().texts("args", Lines(7, missing)).num("cookie", 2).texts("envs", envs));
    EXPECT_EQ(sync(proxy),
              Lines({R"(StartPluginEvent cookie=1 success=false error_message="Invalid arguments )"
                     R"(specified when attempting to launch plugin.")",
                     R"(StartPluginEvent cookie=2 success=false )"
                     R"(error_message="Unable to launch plugin.")"}));
    EXPECT_EQ(environment(), before);

    // A null word ends the command line, here before the options that lead to the router.
    Tagged cut = Tagged().num("count", 7).num(Tagged::kElementCount, 7);
    for (int i = 0; i < 7; ++i) cut.str(Tagged::kElement, i == 1 ? nullptr : missing.c_str());
    router.send(3, "StartPlugin", Tagged().record("args", cut));
    EXPECT_THAT(sync(proxy), testing::ElementsAre(testing::HasSubstr("Invalid arguments")));
    EXPECT_TRUE(proxy.getLaunchedPluginPids().empty());
}

TEST_F(TwoPrograms, ARouterThatDoesNotEndIsAskedWhoKeepsIt) {
    startPlugin();
    EXPECT_EQ(ask(*connect(), "report"), "ok");
    EXPECT_EQ(pluginExitStatus("Plugins still connected to svc_router:\n"
                               "\tPlugin:  (PID=1003), Persistent: 1, Plugin ID: 3\n"
                               "\tPlugin: even (PID=1004), Persistent: 1, Plugin ID: 4\n"
                               "\tPlugin:  (PID=1005), Persistent: 1, Plugin ID: 5\n"
                               "I am plugin ID: 5\n"
                               "svc_router apparently still exists, but we cannot find its PID.\n"),
              kCleanExit);
}

}  // namespace
