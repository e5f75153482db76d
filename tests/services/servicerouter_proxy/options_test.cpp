// The router client's command-line options.
#include <filesystem>

#include "router_fixture.h"

namespace {

class OpenProxy : public Proxy {
public:
    using Proxy::_proxyDisabled;

    const RouterOptions& options() const { return *this; }
    // What is left of the line.
    Lines parse(const Lines& words) {
        CommandLine line(words);
        parseOptions(&line.argc, line.argv.data());
        return line.rest();
    }
};

class Options : public WithRouter {
protected:
    const Ref<OpenProxy> proxy = make_ref<OpenProxy>();
    const RouterOptions& set = proxy->options();
};

std::string here(const char* name) {
    return (std::filesystem::current_path() / name).generic_string();
}

TEST_F(Options, EachIsAppliedAndTakenOut) {
    // clang-format off
    EXPECT_EQ(proxy->parse({
        "a", "-connect_servicerouter", "0x10", "-sr_connect_servicerouter_host", "host", "--",
        "-sr_log_all", "all.log", "-sr_log_full_message", "b", "-sr_log_router_internal", "in.log",
        "-sr_zone", "old", "-sr_zone", "-sr_new", "-sr_client_start_cookie", "010", "-SR_NEW",
        "-sr_stop_debug", "tool", "-sr_debugger", "dbg", "-sr_debugger_opts", "-x",
        "-sr_debug_startup", "-sr_debug_debugger", "self", "-sr_debug_debugger_opts", "-y",
        "-sr_dir", "sub", "-sr_debug_format", "old", "-sr_debug_format", "a \tb ", "-sr_zone"}),
        Lines({"a", "--", "b", "-SR_NEW", "-sr_zone"}));
    // clang-format on
    EXPECT_TRUE(proxy->isLaunchedByRouter() && set._privateRouter && set._logFullMessages);
    EXPECT_TRUE(set._hasClientStartCookie && set._stopDebug && set._debugStartup);
    EXPECT_FALSE(set._newRouter);
    EXPECT_EQ(set._routerPort, 16);
    EXPECT_EQ(set._clientStartCookie, 8);

    Lines texts;
    for (const HookText* text :
         {&set._routerHost, &set._routerLogFile, &set._routerInternalLogFile, &set._zone,
          &set._debugPluginName, &set._debugger, &set._debuggerOptions, &set._selfDebugger,
          &set._selfDebuggerOptions, &set._routerDir}) {
        texts.push_back(slashed(*text));
    }
    for (const HookText& word : set._debugFormats.data) texts.push_back(test::text(word));
    EXPECT_EQ(texts, Lines({"host", here("all.log"), here("in.log"), "-sr_new", "tool", "dbg", "-x",
                            "self", "-y", here("sub"), "a", "", "b", ""}));
}

TEST_F(Options, TheLaterOneWins) {
    proxy->parse({"-sr_debug", "tool", "-sr_shared", "-sr_reuse", "-sr_new"});
    EXPECT_TRUE(!set._privateRouter && set._newRouter);
    EXPECT_EQ(proxy->parse({"-sr_reuse", "-sr_private", "-sr_log_full_message"}),
              Lines({"-sr_log_full_message"}));
    EXPECT_TRUE(set._privateRouter && !set._newRouter);
}

TEST_F(Options, OnlyTheFirstKindOfLoggingCounts) {
    const std::string file = dir / "own.log";
    ASSERT_TRUE(createGlobal({"-sr_log", file, "-sr_log_router", "a", "-sr_log", dir / "second"}));
    const std::string ignoring =
        "warning: Not legal to specify multiple types of servicerouter logging. Ignoring ";
    EXPECT_EQ(messages.take(), Lines({ignoring + "-sr_log_router", ignoring + "-sr_log"}));
    Proxy::destroyGlobalProxy(false);

    const std::string log = test::read_file(file);
    size_t position = 0;
    for (const char* line :
         {": Created global ServiceRouter_Proxy.", ": RECV: PluginId: plugin_id:0x3",
          ": SEND: RequestServiceRouterDisconnect: ", ": Destroying ServiceRouter_Proxy."}) {
        EXPECT_NE(position = log.find(line, position), log.npos) << line << " in\n" << log;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "second"));

    proxy->parse({"-sr_log", dir / "no/such/folder"});
    EXPECT_EQ(proxy->getLog(), nullptr);
    proxy->parse({"-sr_log", "-"});
    EXPECT_NE(dynamic_cast<TimestampedSTPStdErrLog*>(proxy->getLog()), nullptr);
    proxy->setLog(nullptr);
}

TEST_F(Options, OneThatLacksItsCompanionIsWarnedOf) {
    const std::pair<Lines, std::string> cases[] = {
        {{"-sr_debugger", "d"}, "-sr_debug for -sr_debugger to have meaning."},
        {{"-sr_debugger_opts", "o"}, "-sr_debug for -sr_debugger_opts to have meaning."},
        {{"-sr_debug_startup", "-sr_debug_debugger", "d"},
         "both -sr_debug_debugger and -sr_debug_debugger_opts when -sr_debug_startup is passed."},
        {{"-sr_debug_debugger_opts", "o"},
         "-sr_debug_startup with -sr_debug_debugger and -sr_debug_debugger_opts."},
    };
    for (const auto& [words, warning] : cases) {
        const auto fresh = make_ref<OpenProxy>();
        fresh->parse(words);
        fresh->startSelfDebugger();
        EXPECT_FALSE(fresh->checkOptions());
        EXPECT_EQ(messages.take(), Lines(2, "warning: Must specify " + warning));
    }
}

TEST_F(Options, AProgramsOwnParserCanRecogniseThem) {
    const char* const argv[] = {"-sr_zone", "-sr_log_full_message",           "x",
                                "-sr_new",  "-sr_connect_servicerouter_port", "1"};
    const auto words = [&](int argc, int i) {
        int count = 0;
        return Proxy::isRouterOption(argc, argv, i, &count) ? count : 0;
    };
    EXPECT_EQ(std::vector({words(2, 0), words(1, 0), words(3, 1), words(2, 1), words(6, 2),
                           words(4, 3), words(3, 3)}),
              std::vector({2, 0, 1, 0, 0, 1, 0}));
    EXPECT_TRUE(Proxy::hasConnectOption(6, argv));
    EXPECT_FALSE(Proxy::hasConnectOption(5, argv));
}

TEST_F(Options, ADisabledProxyDoesNothing) {
    const ScopedValue disabled(OpenProxy::_proxyDisabled, true);
    EXPECT_EQ(proxy->parse({"-sr_new"}), Lines({"-sr_new"}));
    EXPECT_FALSE(createGlobal({}) || proxy->isUsable() || proxy->getRouterTransport());
    EXPECT_FALSE(proxy->connectToSpecifiedRouter(true, "127.0.0.1", router.port(), rt));
    EXPECT_TRUE(proxy->shutdownRouter("bye"));
    EXPECT_FALSE(STPTransport::anyExists());
}

}  // namespace
