// The ServiceRouter interface on the wire and in the log, judged by the test router's own codec.
#include <filesystem>
#include <random>

#include "router_fixture.h"
#include "support/host/fields.h"

namespace {

using Binding = WithRouter;

// Shows the events in the log without acting on them.
class Listener : public Proxy {
    void msg_StartPlugin(const Texts&, uint32_t, const char*, const Texts&) override {}
    void msg_StartLogging(bool) override {}
    void msg_ShutdownNowEvent(const char*) override {}
};

Proxy::Texts texts(std::initializer_list<const char*> elements) {
    Proxy::Texts list;
    for (const char* text : elements) list.data.push_back(gen_strdup(text));
    return list;
}

Lines starting_with(const std::string& prefix, Lines& lines) {
    Lines found;
    for (const std::string& line : std::exchange(lines, {})) {
        if (!line.starts_with(prefix) || line.find("\"sync\"") != line.npos) continue;
        found.push_back(line.substr(prefix.size(), line.size() - prefix.size() - 1));
    }
    return found;
}

TEST_F(Binding, AnnouncesSortedTablesOfDeliverableEvents) {
    const auto proxy = connectedProxy();
    const test::Value tables = test::Value::parse(router.plugin_tables);
    EXPECT_EQ(tables["name"].word(), "plugin");
    EXPECT_EQ(tables["vstamp"].str(), "1");

    Lines tags, events;
    for (const test::Value& tag : tables["tags"].items()) tags.push_back(tag.word());
    for (const test::Value& row : tables["msgs"].items()) {
        EXPECT_EQ(row["id"].num(), events.size());
        EXPECT_EQ(row["flags"].num(), 0x12u);
        events.push_back(row["name"].word());
    }
    EXPECT_EQ(tags.size(), 69u);
    EXPECT_EQ(events.size(), 14u);
    EXPECT_TRUE(std::ranges::is_sorted(tags) && std::ranges::is_sorted(events));
}

TEST_F(Binding, AConnectionWithoutRoutingNumbersTakesThoseOfThePluginSide) {
    const auto proxy = makeProxy();
    proxy->setTransport(nullptr, 0, 0, 0);
    EXPECT_EQ(proxy->getLocalRN(), 1);
    EXPECT_EQ(proxy->getRemoteRN(), 2);
}

TEST_F(Binding, EveryMessageCarriesItsFieldsAndFlags) {
    const auto p = connectedProxy();
    for (const char* name : {"DropServiceConnection", "ReleaseRN", "RequestPluginLaunch"}) {
        router.faults[name] = Fault::Stall;
    }
    ConnectedPluginInfoList plugins;
    p->sendConnectionAcceptedEvent(1, 2, true, false, rt, nullptr);
    p->sendDebugPlugin("a", false, "", nullptr, texts({"x", nullptr, ""}), false, rt, nullptr);
    p->sendDropServiceConnection(3, -4, true, rt, nullptr);
    EXPECT_TRUE(p->dumpPluginLog(5, "why", true, "t", "h", 0x100000002));
    EXPECT_TRUE(p->getConnectedPluginInfo(rt, &plugins));
    EXPECT_EQ(p->getEnvironmentVariable("V"), nullptr);
    p->send_LogMessageEvent("line", false, rt, nullptr);
    EXPECT_EQ(p->getNumPersistentServices(rt, nullptr), 1);
    p->sendPersistentService(true, false, rt, nullptr);
    p->sendRegisterServiceList(texts({}), false, rt, nullptr);
    p->sendReleaseRN(7, false, rt, nullptr);
    p->send_RequestLocation(false, rt, nullptr);
    p->sendRequestPluginConnect("h", 80, 900, false, rt, nullptr);
    p->sendRequestPluginIdForService(901, "s", "", true, false, rt, nullptr);
    p->send_RequestPluginLaunch(texts({"p"}), 902, true, "http://a/../b", false, rt, nullptr);
    p->send_RequestServiceConnection("s", 8, texts({"n", "v"}), nullptr, true, 9, false, true,
                                     false, -1, false, rt, nullptr);
    p->sendRequestValueOfNameOnPlugin(10, "n", false, rt, nullptr);
    p->sendReserveRNBlock(11, false, rt, nullptr);
    p->setEnvironmentVariable("V", "w");
    p->sendSetWorkingDir(nullptr, false, rt, nullptr);
    EXPECT_TRUE(p->shutdownRouter("bye"));
    p->sendStartPluginEvent(12, false, "e", false, rt, nullptr);
    p->sendValueOfNameOnPluginResponseEvent(13, 14, "n", nullptr);
    p->requestDisconnect(rt);
    ASSERT_TRUE(until([&] { return !p->isUsable(); }));

    // clang-format off
    EXPECT_EQ(router.take(), Lines({
        "ConnectionAcceptedEvent serviceRN=1 remoteRN=2 accept=true",
        R"(DebugPlugin plugin_name="a" do_debug=false debugger="" debugger_opts=null)"
            R"( debug_format=["x" null ""])",
        "DropServiceConnection localRN=3 serviceRN=-4",
        R"(DumpPluginLog plugin_id=5 reason="why" trace=true trace_filename="t" history_dir="h")"
            " history_buf_size=4294967298L",
        "GetConnectedPluginInfo",
        R"(GetEnvironmentVariable variable="V")",
        R"(LogMessageEvent message="line")",
        "NumPersistentServices",
        "PersistentService persistent=true",
        "RegisterServiceList name_list=[]",
        "ReleaseRN rn=7",
        "RequestLocation",
        R"(RequestPluginConnect host="h" port=80 cookie=900)",
        R"(RequestPluginIdForService cookie=901 serviceName="s" working_dir="")"
            " startup_if_not_running=true",
        R"(RequestPluginLaunch argv=["p"] cookie=902 client_start=true)"
            R"( working_dir="http://a/../b")",
        R"(RequestServiceConnection serviceName="s" providingPluginID=8 name_value_pairs=["n" "v"])"
            " working_dir=null local_only=true client_cookie=9 no_reuse=false client_start=true"
            " direct_connect=false direct_connect_port=-1",
        R"(RequestValueOfNameOnPlugin plugin_id=10 name="n")",
        "ReserveRNBlock count=11",
        R"(SetEnvironmentVariable variable="V" value="w")",
        "SetWorkingDir working_dir=null",
        R"(ShutdownNow shutdown_message="bye")",
        R"(StartPluginEvent cookie=12 success=false error_message="e")",
        R"(ValueOfNameOnPluginResponseEvent requesting_plugin_id=13 plugin_id=14 name="n")"
            " value=null",
        "RequestServiceRouterDisconnect"}));
    // clang-format on

    const std::map<std::string, uint32_t> special = {{"DumpPluginLog", 0x22},
                                                     {"GetConnectedPluginInfo", 0x1},
                                                     {"GetEnvironmentVariable", 0x21},
                                                     {"NumPersistentServices", 0x1}};
    for (const auto& [from, packet, fields] : router.received) {
        EXPECT_EQ(packet.flags, special.contains(fields.name) ? special.at(fields.name) : 0x2);
        EXPECT_EQ(packet.stamp >> 16, 3u) << "the origin is the plugin id";
    }
}

TEST_F(Binding, DirectoriesAreSentAbsoluteAndLoggedAsGiven) {
    Lines log;
    const auto proxy = makeProxy();
    proxy->setLog(std::make_unique<CollectingLog>(log));
    STPError error;
    int32_t count = 5;
    proxy->sendNumPersistentServices(&count, &count, rt, &error);
    EXPECT_EQ(test::describe(error), "3: Attempted send on NULL transport.");
    EXPECT_EQ(count, 0);

    ASSERT_TRUE(proxy->connectToSpecifiedRouter(true, "127.0.0.1", router.port(), rt));
    log.clear();
    proxy->sendSetWorkingDir("sub", false, rt, nullptr);
    proxy->sendRequestPluginIdForService(900, nullptr, "sub", false, false, rt, nullptr);
    proxy->send_RequestPluginLaunch(texts({"a", nullptr}), 901, false, "sub", false, rt, nullptr);
    proxy->send_RequestServiceConnection("s", -1, {}, "sub", false, 0, false, false, false, 0,
                                         false, rt, nullptr);
    router.faults["RequestPluginLaunch"] = Fault::Stall;
    EXPECT_EQ(log[0], "SEND: SetWorkingDir: working_dir:\"sub\"\n");
    EXPECT_EQ(log[2],
              R"(SEND: RequestPluginLaunch: argv:{count:0x2 data:"a", "", }, cookie:0x385, )"
              "client_start:0x0, working_dir:\"sub\"\n");

    ConnectedPluginInfoList plugins;
    ASSERT_TRUE(proxy->getConnectedPluginInfo(rt, &plugins));
    EXPECT_EQ(log.back(),
              R"(RECV: GetConnectedPluginInfo: plugin_info:{count:0x1 data:{_persistent:0x1 )"
              "_exec:\"\" _pid:0x3eb _pluginID:0x3 _onSameHostAsCaller:0x1}, }\n");
    for (const char* name : {"SetWorkingDir", "RequestPluginIdForService", "RequestPluginLaunch",
                             "RequestServiceConnection"}) {
        EXPECT_EQ(slashed(router.last(name)->fields["working_dir"].text),
                  (std::filesystem::current_path() / "sub").generic_string());
    }
}

TEST_F(Binding, EventsAreDecodedAndListsHoldOnlyWhatIsThere) {
    Lines log;
    const auto proxy = make_ref<Listener>();
    proxy->setLog(std::make_unique<CollectingLog>(log));
    ASSERT_TRUE(proxy->connectToSpecifiedRouter(true, "127.0.0.1", router.port(), rt));
    log.clear();
    const int32_t id = proxy->getPluginId();
    const auto list = [](uint32_t count, uint32_t elements) {
        return Tagged()
            .num("count", count)
            .num(Tagged::kElementCount, elements)
            .str(Tagged::kElement, "a")
            .str(Tagged::kElement, nullptr);
    };
    const auto numbers = [](uint32_t count, uint32_t stored) {
        return Tagged().record("rn_list",
                               Tagged().num("count", count).array("data", {stored, 5, 6}));
    };
    constexpr uint32_t kHuge = 0x7FFFFFFF;

    router.send(
        id, "RequestLogDump",
        Tagged().flag("trace", true).lnum("history_buf_size", 0xA0000000B).str("reason", "r"));
    router.send(id, "ConnectionDroppedEvent", Tagged().num("remoteRN", -1));
    router.send(id, "StartPlugin", Tagged().texts("args", {}).str("working_dir", "w"));
    router.send(id, "StartPlugin",
                Tagged().record("args", list(kHuge, kHuge)).record("envs", list(1, 2)));
    router.send(id, "StartPlugin", Tagged().record("args", list(-1, 2)).record("envs", list(2, 1)));
    router.send(id, "RNBlockReservedEvent", numbers(kHuge, kHuge));
    router.send(id, "RNBlockReservedEvent", numbers(1, 2));
    router.sendPacket(id, {.type = test::Packet::kBinary, .id = 14});
    router.sendPacket(id, {.type = test::Packet::kBinary, .id = -2});
    sync(*proxy);

    // clang-format off
    EXPECT_EQ(starting_with("RECV: ", log), Lines({
        R"(RequestLogDump: reason:"r", trace:0x1, trace_filename:"", history_dir:"",)"
            " history_buf_size:0xa0000000b",
        "ConnectionDroppedEvent: serviceRN:0x0, remoteRN:0xffffffff",
        R"(StartPlugin: args:{count:0x0 data:}, cookie:0x0, working_dir:"w",)"
            " envs:{count:0x0 data:}",
        R"(StartPlugin: args:{count:0x2 data:"a", "", }, cookie:0x0, working_dir:"",)"
            R"( envs:{count:0x1 data:"a", })",
        R"(StartPlugin: args:{count:0x0 data:}, cookie:0x0, working_dir:"",)"
            R"( envs:{count:0x1 data:"a", })",
        "RNBlockReservedEvent: rn_list:{count:0x2 data:0x5, 0x6, }",
        "RNBlockReservedEvent: rn_list:{count:0x1 data:0x5, }",
        "ServiceRouter_plugin_Impl: Received unknown message ID: 14",
        "ServiceRouter_plugin_Impl: Received unknown message ID: -2"}));
    // clang-format on
}

TEST_F(Binding, TheListsThatOnlyARouterSendsCanBeEncodedToo) {
    const auto peer = makeProxy();
    peer->useOwnTables();
    ConnectedPluginInfoList plugins;
    plugins.data.push_back({true, hook_text("tool"), 7, 8, false});
    ServiceRouter_u32_array numbers{{5, 6}};

    STPMessage out(1, 2, STPPacketType::Binary, 0, 0, 0, 0, 0);
    TagWriter{out}("plugin_info", std::exchange(plugins, {}));
    TagWriter{out}("rn_list", std::exchange(numbers, {}));
    out.writeHeaderWithSeq(1);
    STPMessage in(out.data(), out.header.headerLength, out.header.bodyLength);
    TagReader{in, *peer}("plugin_info", plugins);
    TagReader{in, *peer}("rn_list", numbers);

    EXPECT_EQ(numbers.data, std::vector<uint32_t>({5, 6}));
    ASSERT_EQ(plugins.count(), 1);
    EXPECT_EQ(test::text(plugins.data[0]._exec), "tool");
    EXPECT_EQ(plugins.data[0]._pluginID, 8);
}

TEST_F(Binding, DamagedEventsHarmNothing) {
    router.forwards_packets = false;
    const auto proxy = make_ref<Listener>();
    ASSERT_TRUE(proxy->connectToSpecifiedRouter(true, "127.0.0.1", router.port(), rt));
    offer(*proxy, "echo");
    const std::string sound = Tagged()
                                  .num("serviceRN", test::Router::kFirstRN)
                                  .num("remoteRN", test::Router::kFirstRN)
                                  .texts("name_value_pairs", {"cwd", "/a", "odd"})
                                  .texts("args", {"a", "b"})
                                  .numbers("rn_list", {20, 21})
                                  .str("name", "cwd")
                                  .str("serviceName", "echo")
                                  .bytes();
    std::mt19937 random(1);
    for (int32_t round = 0; round < 3000; ++round) {
        std::string body = sound;
        for (int i = 0; i < 3; ++i) body[random() % body.size()] = static_cast<char>(random());
        if (round % 5 == 0) body.resize(random() % body.size());
        router.sendPacket(test::Router::kFirstPluginId,
                          {.type = test::Packet::kBinary, .id = round % 14, .body = body});
    }
    sync(*proxy);
    EXPECT_NE(router.last("ConnectionAcceptedEvent"), nullptr);
    messages.take();
}

}  // namespace
