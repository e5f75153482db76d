// Finding the router, the location file, and what a program tells the router when it arrives.
#include <chrono>
#include <filesystem>

#include "platform/socket.h"
#include "router_fixture.h"
#include "services/servicerouter_proxy/router_file.h"
#include "shared/gen_switch.h"
#include "shared/indgensys/environment.h"
#include "shared/indgensys/full_paths.h"
#include "shared/indgensys/process.h"
#include "shared/scoped.h"
#include "support/build_output.h"
#include "support/file_faults.h"
#include "support/fresh_process.h"
#include "support/host/library.h"
#include "support/other_user.h"

namespace {

using Discovery = WithRouter;
using LocationFile = WithRouter;
using std::filesystem::exists;
using std::filesystem::perms;

// The tests compare these texts whole, severity prefix included. An attempt to launch fails here
// with kNoLauncher first, and what follows it tells which path the proxy was on.
constexpr const char* kNoLauncher = "error: A non-IDE application attempts to launch svc_router";
constexpr const char* kCannotLaunch = "warning: Unable to launch service router.";
constexpr const char* kCannotInitialize = "warning: Unable to initialize service router.";
// No connection to it can ever succeed.
constexpr const char* kDeadPort = "70000";

// Reads the working directory at the time of the call, so call it while the directory is still the
// one that the proxy reported.
std::string working_dir_message() {
    return "SetWorkingDir working_dir=\"" + test::text(gen_getcwd()) + '"';
}

// A location file that names `port` and this process.
std::string location_of_this_process(uint16_t port) {
    // The pid has to belong to a running process, so that a refusal in a test comes from what
    // holds the port and not from a stale file. IsWrittenReadLockedAndRemoved also compares this
    // text with what RouterLocationFile writes, so the layout must stay the same as that one's.
    return "Port = " + std::to_string(port) + "\nPid = " + std::to_string(gen_getpid()) + "\n";
}

std::string not_a_router_of_ours(uint16_t port) {
    return "warning: Ignoring the service router on port " + std::to_string(port) +
           ", which is not a process of this user.";
}

// Constructing a factory is enough to bring the global proxy into being, but not to connect it.
// Until a router has given it an id, the plugin id is -1.
TEST_F(Discovery, TheFirstFactoryBuildsAnIdleProxy) {
    ASSERT_EQ(Proxy::getGlobalProxy(), nullptr);
    const test::AskFactory factory("first");
    const Proxy* proxy = Proxy::getGlobalProxy();
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->getPluginId(), -1);
    EXPECT_TRUE(proxy->isUsable());
    EXPECT_FALSE(proxy->isTransportAlive() || STPTransport::anyExists());
}

TEST_F(Discovery, LoadingTheLibraryContactsNothingAndNeedsNoWorkingDirectory) {
    // Runs in a child process, because it empties environment variables and deletes its own
    // working directory, which would upset the tests after it. The exit code carries the result: 7
    // plus the number of connections, so a library that contacted the router once would give 8.
    // The directory is removed by hand, since _Exit runs no destructors.
    EXPECT_EXIT(
        {
            router.writeLocationFile(dir / "svc");
            const std::string library = test::built_library("jedecflash");
            const auto before = std::filesystem::current_path();
            std::filesystem::create_directory(dir / "gone");
            std::filesystem::current_path(dir / "gone");
            // Windows refuses, and so never has a process without a directory.
            std::error_code ignored;
            std::filesystem::remove(dir / "gone", ignored);
            for (const char* name : {"HOME", "APPDATA", "USERPROFILE"}) gen_setenv(name, "");
            gen_setenv("TMP", dir.path().c_str());

            test::Library{library};
            router.pump();
            std::filesystem::current_path(before);
            std::filesystem::remove_all(dir.path());
            std::_Exit(7 + static_cast<int>(router.connectedCount()));
        },
        testing::ExitedWithCode(7), "");
}

// What is set or offered before there is a connection is kept and sent on connecting. Variables go
// out sorted by name and with their last value: B is set to "old", then "new", then A to null, and
// the router hears A=null, B="new". The services of the factories come first, in order of
// construction, and "early" after them, although it was offered before.
TEST_F(Discovery, AProgramFindsTheRouterAndRegistersItsServicesInOrder) {
    offer(globalProxy(), "early");
    const test::AskFactory first("first"), second("second");
    Proxy& proxy = globalProxy();
    proxy.setEnvironmentVariable("B", "old");
    proxy.setEnvironmentVariable("B", "new");
    proxy.setEnvironmentVariable("A", nullptr);

    bool locked = false;
    // The handler runs while createGlobalProxy waits, and has to pump the router, which lives in
    // this process and could not answer otherwise. It also tries to connect a second time from
    // within the wait, which must be refused. As `locked` is set anew on each pass, the check
    // below is about the last pass: the lock is still held then.
    test::ActingRetryHandler watching([&] {
        locked = exists(location_file + ".lock");
        EXPECT_FALSE(proxy.connectToRouter(rt));
        pump();
    });
    CommandLine line({"-sr_zone", "lab", "own"});
    ASSERT_TRUE(Proxy::createGlobalProxy(false, &line.argc, line.argv.data(), nullptr, false,
                                         &watching, false, false));
    EXPECT_TRUE(locked);
    // The options that the proxy understands are taken out of the command line, and the program's
    // own argument is left.
    EXPECT_EQ(line.rest(), Lines({"own"}));
    EXPECT_EQ(proxy.getPluginId(), 3);
    EXPECT_EQ(sync(proxy),
              Lines({R"(SetEnvironmentVariable variable="A" value=null)",
                     R"(SetEnvironmentVariable variable="B" value="new")", working_dir_message(),
                     R"(RegisterServiceList name_list=["first" "second" "early"])",
                     "PersistentService persistent=false"}));

    offer(proxy, "late");
    for (const char* name : {"second", "late", "first", "early"}) {
        const auto end = test::make_ask_end();
        ASSERT_EQ(request(proxy, name, *end), "connected");
        EXPECT_EQ(ask(*end, "who"), name + std::string(": who"));
    }
    EXPECT_EQ(test::text(proxy.getEnvironmentVariable("B")), "new");

    // A second call on a connected proxy succeeds without reading its options: argc is still 2,
    // the program's name and "-sr_new", where the first call had removed what it used.
    CommandLine again({"-sr_new"});
    EXPECT_TRUE(Proxy::createGlobalProxy(true, &again.argc, again.argv.data(), nullptr, false, rt,
                                         true, true));
    EXPECT_EQ(again.argc, 2);
    Proxy::releaseGlobalProxy();
}

TEST_F(Discovery, WithoutTheDelayAnEarlySettingGoesNowhere) {
    GSwitch_Set(&gswitch::DelaySvcRouterEnvVarPassing, false);
    // Restores the switch even when an ASSERT leaves the test early. The message that the change
    // brings is taken here, so that it is not left among the collected ones.
    const ScopeExit restore([&] {
        GSwitch_Set(&gswitch::DelaySvcRouterEnvVarPassing, true);
        messages.take();  // that a switch changes after its first use
    });
    const Ref<Proxy> proxy = makeProxy();
    proxy->setEnvironmentVariable("EARLY", "lost");
    ASSERT_TRUE(proxy->connectToSpecifiedRouter(true, "127.0.0.1", router.port(), rt));
    proxy->setEnvironmentVariable("LATE", "sent");
    const Lines received = sync(*proxy);
    EXPECT_THAT(received,
                testing::Contains(R"(SetEnvironmentVariable variable="LATE" value="sent")"));
    EXPECT_THAT(received, testing::Not(testing::Contains(testing::HasSubstr("EARLY"))));
    // The early value is not kept in the proxy either, so asking for it gives null and not "lost".
    EXPECT_EQ(proxy->getEnvironmentVariable("EARLY"), nullptr);
}

// First round: a service is already on offer, so createGlobalProxy connects at once. Second round:
// there is nothing to offer, so it succeeds without a transport, and registering a factory later
// is what makes the connection.
TEST_F(Discovery, AProgramConnectsOnlyOnceItHasAReason) {
    for (const bool offers_early : {true, false}) {
        Proxy& proxy = globalProxy();
        if (offers_early) offer(proxy, "early");
        CommandLine line({"-sr_zone", "lab"});
        ASSERT_TRUE(Proxy::createGlobalProxy(true, &line.argc, line.argv.data(), nullptr, false, rt,
                                             false, false));
        EXPECT_EQ(proxy.isTransportAlive(), offers_early);
        if (!offers_early) {
            // The factory is offered to another proxy, so that the global one first hears of it
            // through registerServiceFactory.
            test::AskFactory& unoffered = offer(*makeProxy(), "late");
            EXPECT_TRUE(proxy.registerServiceFactory(&unoffered, rt));
        }
        EXPECT_TRUE(until([&] { return router.offers(offers_early ? "early" : "late"); }));
        // Each round needs a global proxy that has neither services nor a connection from the one
        // before.
        Proxy::releaseGlobalProxy();
    }
}

// With a port alone, the router is told nothing beyond the set-up. With a cookie and a wish to
// debug, the order is cookie, working directory, debug request. The cookie is read as hexadecimal,
// so "0x10" arrives as 16, and the debug format is split at the space, so "a b" arrives as two
// strings. The host name given here does not keep the proxy from reaching the router on this
// machine.
TEST_F(Discovery, AStartedProgramReportsItsCookieAndItsWishToDebug) {
    const std::string port = std::to_string(router.port());
    ASSERT_TRUE(createGlobal({"-connect_servicerouter", port}));
    EXPECT_EQ(sync(globalProxy()), Lines());
    Proxy::releaseGlobalProxy();

    ASSERT_TRUE(createGlobal(
        {"-sr_connect_servicerouter_host", "elsewhere.invalid", "-sr_connect_servicerouter_port",
         port, "-sr_client_start_cookie", "0x10", "-sr_debug", "tool", "-sr_debug_format", "a b"},
        true));
    EXPECT_EQ(messages.take(), Lines({"warning: Incompatible options specified, defaulting to "
                                      "connecting to launching ServiceRouter."}));
    EXPECT_EQ(
        sync(globalProxy()),
        Lines({R"(StartPluginEvent cookie=16 success=true error_message="")", working_dir_message(),
               R"(DebugPlugin plugin_name="tool" do_debug=true debugger=null )"
               R"(debugger_opts=null debug_format=["a" "b"])"}));
}

TEST_F(Discovery, EachWayOfFindingNoRouterIsReported) {
    const std::string pid = "Pid = " + std::to_string(gen_getpid()) + "\n";
    const std::string port = "Port = " + std::to_string(router.port()) + "\n";
    // The port is that of the live router, so what keeps the proxy away is the pid, which no
    // process is expected to have. `deaf` is the reverse: a running process with a port that
    // cannot be connected to.
    const std::string stale = port + "Pid = 0x7ffffff0\n";
    const std::string deaf = pid + "Port = " + kDeadPort + "\n";
    // `said` is the full list of messages, so an empty one demands silence. `file_stays` tells
    // whether the location file exists afterwards. With "-sr_new", for example, the file stays if
    // the program may not launch, but is gone if it may, since the old location is removed before
    // the launch is tried.
    const struct {
        std::string file;
        Lines options;
        bool may_launch;
        Lines said;
        bool file_stays = true;
    } cases[] = {
        {"", {}, false, {}, false},
        {"", {}, true, {kNoLauncher, kCannotLaunch}, false},
        {stale, {}, false, {}},
        {stale, {}, true, {kNoLauncher, kCannotLaunch}},
        {deaf, {}, false, {}},
        {deaf,
         {},
         true,
         {kNoLauncher, "warning: Unable to connect to a running or launch a new servicerouter."}},
        {port + pid, {"-sr_new"}, false, {}},
        {port + pid, {"-sr_new"}, true, {kNoLauncher, kCannotLaunch}, false},
        {port + pid,
         {"-sr_private"},
         true,
         {kNoLauncher, "warning: Unable to launch private service router."}},
        {port + pid,
         {"-connect_servicerouter", kDeadPort},
         true,
         {"error: Unable to connect to ServiceRouter who launched us."}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(&each - cases);
        // Each case starts without a file, whatever the one before it left behind.
        std::filesystem::remove(location_file);
        if (!each.file.empty()) test::write_file(location_file, each.file);
        EXPECT_FALSE(createGlobal(each.options, each.may_launch));
        EXPECT_EQ(messages.take(), each.said);
        EXPECT_EQ(exists(location_file), each.file_stays);
        Proxy::releaseGlobalProxy();
    }
    // The last case has left a file that names the live router, yet startupMe goes straight to
    // launching and does not connect to it.
    EXPECT_FALSE(makeProxy()->startupMe(true, rt));
    EXPECT_EQ(messages.take(), Lines({kNoLauncher, kCannotLaunch}));
    // Lets the router take any connection still pending before the count, as an attempt would
    // otherwise go unnoticed.
    router.pump();
    EXPECT_EQ(router.connectedCount(), 0u);
}

TEST_F(Discovery, APortThatAnotherUserHoldsIsNoRouter) {
    const platform::Socket listener = test::socket_of_other_user();
    if (listener == platform::kNoSocket) {
        GTEST_SKIP() << "no socket can be had for user " << test::kOtherUser;
    }
    const ScopeExit closeListener([&] { platform::close_socket(listener); });
    // Port 0 lets the system choose a free port, which is then read back for the location file.
    ASSERT_TRUE(platform::bind_socket(listener, {platform::kLoopbackHost, 0}) &&
                platform::listen_on_socket(listener, 4));
    const uint16_t port = platform::local_socket_address(listener)->port;
    // The file is this user's and names a running process of this user, so it passes. Only the
    // owner of the listening socket gives the stranger away, and that is looked up once the
    // connection is made.
    test::write_file(location_file, location_of_this_process(port));
    EXPECT_FALSE(createGlobal({}));
    EXPECT_EQ(messages.take(), Lines({not_a_router_of_ours(port)}));
    const platform::Socket came = platform::accept_socket(listener);
    ASSERT_NE(came, platform::kNoSocket) << "it was asked";
    char byte = 0;
    // A result of 0 means that the other end closed the connection without having sent a byte. Had
    // the proxy begun to negotiate before its check, a byte would be read here.
    EXPECT_EQ(platform::receive_from_socket(came, &byte, 1), 0) << "and then told nothing";
    platform::close_socket(came);
}

// Before the accept, the connection is the listener's that took it: one of this user's on the
// same port, listed first, at another address of the machine or on [::] for IPv6 alone, speaks
// for nobody else's.
TEST_F(Discovery, AListenerOfOursBesideAStrangersRouterDoesNotVouchForIt) {
    const auto at_another_loopback_address = [](uint16_t* port) {
        const platform::Socket made = platform::create_socket();
        if (!platform::bind_socket(made, {0x7F000002, 0}) || !platform::listen_on_socket(made, 4)) {
            platform::close_socket(made);
            return platform::kNoSocket;
        }
        *port = platform::local_socket_address(made)->port;
        return made;
    };
    const struct {
        const char* what;
        platform::Socket (*listen)(uint16_t* port);
    } cases[] = {
        {"at another loopback address", at_another_loopback_address},
        {"on [::] for IPv6 alone", test::ipv6_only_listener},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        uint16_t port = 0;
        const platform::Socket ours = c.listen(&port);
        if (ours == platform::kNoSocket) GTEST_SKIP() << "no listener can be had " << c.what;
        const ScopeExit closeOurs([&] { platform::close_socket(ours); });
        const platform::Socket theirs = test::mapped_loopback_listener_of_other_user(port);
        if (theirs == platform::kNoSocket) {
            GTEST_SKIP() << "no IPv6 socket can be had for user " << test::kOtherUser;
        }
        const ScopeExit closeTheirs([&] { platform::close_socket(theirs); });
        test::write_file(location_file, location_of_this_process(port));
        EXPECT_FALSE(createGlobal({}));
        EXPECT_EQ(messages.take(), Lines({not_a_router_of_ours(port)}));
        Proxy::releaseGlobalProxy();
    }
}

TEST_F(Discovery, ARouterOfThisUserOnADualStackSocketIsUsed) {
    uint16_t port = 0;
    const platform::Socket listener = test::dual_stack_listener(&port);
    if (listener == platform::kNoSocket) GTEST_SKIP() << "no socket on [::] can be had";
    router.listenOn(listener, port);
    // The router now listens on another port, so the location file has to be written again before
    // the proxy reads it.
    router.writeLocationFile(location_file);
    ASSERT_TRUE(createGlobal({}));
    EXPECT_EQ(globalProxy().getPluginId(), test::Router::kFirstPluginId);
}

TEST_F(Discovery, ARouterWhoseUserTheSystemDoesNotTellIsNotUsed) {
    if (!test::can_hide_system_files()) GTEST_SKIP() << "the system's tables cannot be hidden";
    // The tables are hidden in a child process, so that the tests after this one still see them.
    // Checks that fail in the child reach this process through its exit code.
    EXPECT_EXIT(
        {
            test::hide_connection_tables();
            EXPECT_FALSE(createGlobal({}));
            EXPECT_EQ(messages.take(),
                      Lines({"warning: Ignoring the service router on port " +
                             std::to_string(router.port()) +
                             ", since this system does not tell which user its process belongs "
                             "to."}));
            router.pump();
            router.pump();
            EXPECT_EQ(router.plugin_tables, "") << "it was told nothing";
            test::exit_with_test_result();
        },
        testing::ExitedWithCode(EXIT_SUCCESS), "");
}

TEST_F(Discovery, ARouterWhoseLocationIsKnownIsNotLookedForInTheFile) {
    const auto proxy = makeProxy();
    proxy->msg_LocationEvent("elsewhere.invalid", std::stoi(kDeadPort));
    EXPECT_FALSE(proxy->connectToRouter(rt));
    EXPECT_EQ(messages.take(),
              Lines({"warning: Unable to connect to service router on 127.0.0.1 port 70000."}));
    router.pump();
    EXPECT_EQ(router.connectedCount(), 0u);
}

// Walks through the set-up step by step and breaks one step at a time. The faults stay in place
// until they are changed, so the order of the blocks matters.
TEST_F(Discovery, ARouterThatFailsTheSetUpIsGivenUp) {
    router.faults[test::Router::kNegotiate] = Fault::Garble;
    const std::string failed =
        "warning: Negotiation with ServiceRouter failed during initialization: [handleRead]: "
        "remote host sent invalid packet.";
    EXPECT_FALSE(createGlobal({}, false));
    EXPECT_EQ(messages.take(), Lines({failed, kCannotInitialize}));
    EXPECT_TRUE(exists(location_file));
    Proxy::releaseGlobalProxy();

    // The same failure, but with leave to launch: the proxy gives up the router it found, removes
    // the location file and tries to start its own. Without that leave, as above, the file stays
    // for others.
    EXPECT_FALSE(createGlobal({}, true));
    EXPECT_EQ(messages.take(),
              Lines({failed,
                     "warning: Unable to connect to existing service router, attempting to start "
                     "our own...",
                     kNoLauncher, "warning: Unable to launch new servicerouter."}));
    EXPECT_FALSE(exists(location_file));

    // Uses a new proxy for each attempt, so that a failed one leaves nothing behind, and hands
    // back the messages of that attempt alone.
    const auto connect = [&](RetryHandler* wait) {
        EXPECT_FALSE(makeProxy()->connectToSpecifiedRouter(true, "127.0.0.1", router.port(), wait));
        return messages.take();
    };
    router.faults.clear();
    router.unsupported = {"SetWorkingDir"};
    EXPECT_EQ(connect(rt), Lines({"error: Unable to send our working directory to the "
                                  "ServiceRouter.",
                                  kCannotInitialize}));
    // Both calls can be unsupported at once, because each proxy below makes only one of them:
    // `started` has a cookie but no services, and `offering` has a service but no cookie.
    router.unsupported = {"StartPluginEvent", "RegisterServiceList"};
    const auto started = makeProxy();
    CommandLine cookie({"-sr_client_start_cookie", "5"});
    started->parseOptions(&cookie.argc, cookie.argv.data());
    EXPECT_FALSE(started->connectToSpecifiedRouter(true, "127.0.0.1", router.port(), rt));
    EXPECT_EQ(messages.take(),
              Lines({"error: Unable to give the ServiceRouter the client start cookie.",
                     kCannotInitialize}));
    const auto offering = makeProxy();
    offer(*offering, "x");
    EXPECT_FALSE(offering->connectToSpecifiedRouter(true, "127.0.0.1", router.port(), rt));
    EXPECT_EQ(messages.take(),
              Lines({"error: Failed to send list of available services.", kCannotInitialize}));
    router.faults["PluginId"] = Fault::Garble;
    EXPECT_EQ(connect(rt).back(), kCannotInitialize);
    router.faults[test::Router::kNegotiate] = Fault::Stall;
    // A stalled router never answers, so it is the handler's limit that ends the wait. The handler
    // still pumps, so that the router gets its chance to reply.
    test::ActingRetryHandler brief([&] { pump(); }, 20);
    EXPECT_THAT(connect(&brief).front(), testing::HasSubstr("timed out"));
    // This has to come last: the router dies during the negotiation, so the next attempt finds
    // nobody on the port and fails already at connecting, with another message.
    router.faults[test::Router::kNegotiate] = Fault::Die;
    EXPECT_EQ(connect(rt).back(), kCannotInitialize);
    EXPECT_EQ(connect(rt), Lines({"warning: Unable to connect to specified service router."}));
}

// The proxy adopts the transport it is given and does not open one of its own. From then on it
// counts as started, so startupMe is refused.
TEST_F(Discovery, AnOpenTransportWillDo) {
    const auto transport = make_ref<STPTransport>();
    transport->connect("127.0.0.1", router.port());
    const auto proxy = makeProxy();
    ASSERT_TRUE(proxy->connectOverTransport(false, transport.get(), rt));
    EXPECT_EQ(proxy->getRouterTransport(), transport.get());
    EXPECT_EQ(proxy->getNumPersistentServices(rt, nullptr), 0);
    EXPECT_FALSE(proxy->startupMe(true, rt));
    EXPECT_EQ(messages.take(),
              Lines({"error: Instance of ServiceRouter_Proxy already started when startupMe "
                     "called."}));
}

TEST_F(LocationFile, IsNotRemovedWithoutItsLock) {
    // A lock that can never be had spares the test the wait for one that is held.
    gen_process_hooks.temporary_directory = [] { return "/no/such/folder"; };
    EXPECT_FALSE(createGlobal({"-sr_new", "-sr_private"}, true));
    // Nothing is said about a launch, though the options ask for one and it is allowed: without
    // the lock the proxy stops before it gets that far.
    EXPECT_EQ(messages.take(), Lines({"error: Unable to lock service router file."}));
}

TEST_F(LocationFile, AlwaysLiesInTheTemporaryDirectory) {
    EXPECT_EQ(slashed(routerFileName("").get()), dir / "svc");
    // Slashes, backslashes and colons each become an underscore, so a zone name cannot lead out of
    // the directory: x/../..\c:y becomes x_.._.._c_y. The dots may stay, as without separators
    // they are just part of a name. An empty zone adds nothing, not even the underscore.
    EXPECT_EQ(slashed(routerFileName("x/../..\\c:y").get()), dir / "svc_x_.._.._c_y");
    EXPECT_EQ(readRouterPort(nullptr, nullptr, nullptr), 0);
    // A null zone gives port 0, and the single read above reports it twice.
    EXPECT_EQ(messages.take(), Lines(2, "error: Non-IDE app attemp to call zoneNameToFileName"));
}

TEST_F(LocationFile, IsWrittenReadLockedAndRemoved) {
    // The constructor already writes the file, with this process's pid.
    RouterLocationFile file(4000, "lab", nullptr, nullptr);
    std::string content = test::read_file(location_file);
    // Where the file is written as text on Windows, its lines end in "\r\n".
    std::erase(content, '\r');
    EXPECT_EQ(content, location_of_this_process(4000));
    EXPECT_EQ(readRouterPort("lab", nullptr, nullptr), 4000);

    RouterLocationFile rival(4000, "lab", nullptr, nullptr);
    bool hard = true;
    // The lock is counted within one object: after two locks and one unlock it is still held, and
    // the rival's attempt below fails. `hard` then turns false, which tells a lock held by someone
    // else from one that cannot be had at all.
    ASSERT_TRUE(file.lock(&hard) && file.lock(&hard) && file.unlock());
    EXPECT_FALSE(rival.lock(&hard) || hard);
    EXPECT_TRUE(file.unlock());

    RouterFileLock lock;
    ASSERT_TRUE(lockRouterFile(&lock, "lab", nullptr, nullptr) && unlockRouterFile(&lock));
    // From here the lock is the rival's. The two extra unlocks that follow report success but must
    // leave its lock file alone, which the failed file.lock() then proves.
    ASSERT_TRUE(rival.lock(&hard));
    EXPECT_TRUE(unlockRouterFile(&lock) && file.unlock());
    EXPECT_FALSE(file.lock(&hard)) << "a second unlock must not release somebody else's lock";
    EXPECT_TRUE(rival.unlock());

    // A file without a pid is not half believed: the port is dropped as well, and one message
    // names what is missing.
    test::write_file(location_file, "Port = 4000\n");
    EXPECT_EQ(readRouterPort("lab", nullptr, nullptr), 0);
    EXPECT_THAT(messages.take(), testing::ElementsAre(testing::HasSubstr("Pid")));
    file.remove();
    EXPECT_FALSE(exists(location_file));
}

// Only the start of the message, as the path and the reason follow it. Compare with StartsWith.
constexpr const char* kDistrusted = "warning: Ignoring the service router file ";

TEST_F(LocationFile, IsBelievedOnlyWhenNobodyElseCouldHaveWrittenIt) {
    if (!test::temporary_directory_is_shared()) {
        GTEST_SKIP() << "each account has a temporary directory of its own";
    }
    namespace fs = std::filesystem;
    const auto expectRefused = [&](const std::string& what) {
        EXPECT_EQ(readRouterPort("lab", nullptr, nullptr), 0) << what;
        EXPECT_THAT(messages.take(), testing::ElementsAre(testing::StartsWith(kDistrusted)))
            << what;
    };
    // Shows that the untouched file is believed, so that each refusal below is due to the one
    // thing changed.
    ASSERT_EQ(readRouterPort("lab", nullptr, nullptr), router.port());

    // Which groups may write it is for the next test.
    fs::permissions(location_file, perms::others_write, fs::perm_options::add);
    expectRefused("writable by others");
    fs::permissions(location_file, perms::others_write, fs::perm_options::remove);

    const std::string real = dir / "real";
    fs::rename(location_file, real);
    // The target is this user's own and has proper permissions, so it is the link itself that is
    // refused.
    fs::create_symlink(real, location_file);
    expectRefused("a link to a file of ours");
    fs::remove(location_file);

    {
        // Opening a FIFO to read normally blocks until somebody opens it to write. A reader that
        // did so would hang here and not fail. The block ends the FIFO's life before the real file
        // gets its name back.
        const test::Fifo fifo(location_file);
        expectRefused("a FIFO, which nobody writes to");
    }

    fs::rename(real, location_file);
    EXPECT_EQ(readRouterPort("lab", nullptr, nullptr), router.port());
    if (!test::can_act_for_other_user()) {
        GTEST_SKIP() << "no file can be given to user " << test::kOtherUser;
    }
    test::give_to_other_user(location_file);
    expectRefused("another user's");
    EXPECT_FALSE(createGlobal({}));
    EXPECT_THAT(messages.take(), testing::ElementsAre(testing::StartsWith(kDistrusted)));
    EXPECT_EQ(router.connectedCount(), 0u) << "the router that it names is not asked";
}

TEST_F(LocationFile, IsMadeAnewForItsOwnerAlone) {
    namespace fs = std::filesystem;
    const std::string victim = dir / "victim";
    test::write_file(victim, "mine");
    fs::remove(location_file);
    // Where the directory is shared, a link planted under the file's name stands for what another
    // account could leave there. Writing through it would overwrite "mine" in the victim.
    // Elsewhere an ordinary old file has to be replaced.
    bool linked = test::temporary_directory_is_shared();
    if (linked) fs::create_symlink(victim, location_file);
    if (!linked) test::write_file(location_file, "Port = 1\nPid = 1\n");

    RouterLocationFile file(4000, "lab", nullptr, nullptr);
    EXPECT_EQ(test::read_file(victim), "mine");
    EXPECT_FALSE(fs::is_symlink(location_file));
    EXPECT_EQ(readRouterPort("lab", nullptr, nullptr), 4000);
    bool hard = true;
    ASSERT_TRUE(file.lock(&hard));
    if (test::temporary_directory_is_shared()) {
        constexpr perms kOwnerOnly = perms::owner_read | perms::owner_write;
        // The lock file exists only while the lock is held, so both modes are looked at between
        // lock and unlock.
        EXPECT_EQ(fs::status(location_file).permissions(), kOwnerOnly);
        EXPECT_EQ(fs::status(location_file + ".lock").permissions(), kOwnerOnly);
    }
    EXPECT_TRUE(file.unlock());
}

TEST_F(LocationFile, IsLockedUnderTheNameThatEveryRouterLocks) {
    // Its name less the extension, and ".lock": zones that differ after a dot share it.
    RouterFileLock held;
    ASSERT_TRUE(lockRouterFile(&held, "x.b", nullptr, nullptr));
    EXPECT_TRUE(exists(dir / "svc_x.lock"));
    EXPECT_FALSE(exists(dir / "svc_x.b.lock"));
    bool hard = true;
    // The files svc_x.b, svc_x.c and svc_x all lead to svc_x.lock, so the one lock held above
    // keeps out all three. The location files remain separate, and the constructor writes them
    // without the lock, so each zone still reads its port.
    for (const char* zone : {"x.b", "x.c", "x"}) {
        RouterLocationFile router_file(4000, zone, nullptr, nullptr);
        EXPECT_FALSE(router_file.lock(&hard) || hard) << zone << " waits for the client";
        EXPECT_EQ(readRouterPort(zone, nullptr, nullptr), 4000) << zone;
    }
    EXPECT_TRUE(unlockRouterFile(&held));

    RouterLocationFile router_file(4000, "x.b", nullptr, nullptr);
    ASSERT_TRUE(router_file.lock(&hard));
    EXPECT_TRUE(exists(dir / "svc_x.lock"));
    EXPECT_TRUE(router_file.unlock());
    EXPECT_FALSE(exists(dir / "svc_x.lock"));
}

TEST_F(LocationFile, MayBeWrittenByAGroupOfItsOwnerAlone) {
    if (!test::temporary_directory_is_shared() || !test::can_hide_system_files()) {
        GTEST_SKIP() << "the account databases cannot be replaced";
    }
    // The test runs as root, whose file has root's group.
    const std::string root = "root:x:0:0::/root:/bin/sh\n";
    const std::string guest = "guest:x:4242:4242::/:/bin/false\n";
    const std::string guest_in_root_group = "guest:x:4242:0::/:/bin/false\n";
    // The file's own group, which the user may have changed, to guest's group or to one that the
    // group database does not know, or which a set-group-id folder of guest's group gave it.
    enum class FileGroup { Owners, Guests, Unknown, FolderGiven };
    // `passwd` and `group` are the whole account databases for a case. Group write permission is
    // believed only if nobody but the owner can be in the file's group, whether as a listed member
    // or by having it as primary group. With "root:x:0:guest" and mode 0664, guest could have
    // written the file, so the port read is 0. With mode 0644 the same group does no harm.
    const struct {
        const char* what;
        std::string passwd;
        std::string group;
        uint32_t mode;
        bool believed;
        FileGroup fileGroup = FileGroup::Owners;
    } cases[] = {
        {"its owner's private group", root + guest, "root:x:0:\nguest:x:4242:\n", 0664, true},
        {"one that lists only its owner", root + guest, "root:x:0:root\n", 0664, true},
        {"one that lists another account", root + guest, "root:x:0:guest\n", 0664, false},
        {"another account's own group", root + guest_in_root_group, "root:x:0:\n", 0664, false},
        {"not its owner's own group", "root:x:0:4242::/root:/bin/sh\n" + guest,
         "root:x:0:\nguest:x:4242:\n", 0664, false},
        {"writable by others too", root + guest, "root:x:0:\n", 0666, false},
        {"writable by its owner alone", root + guest_in_root_group, "root:x:0:guest\n", 0644, true},
        {"a group given by chgrp, while its owner's own is private", root + guest,
         "root:x:0:\nguest:x:4242:\n", 0664, false, FileGroup::Guests},
        {"its owner's own group, which the group database does not know",
         "root:x:0:4343::/root:/bin/sh\n", "root:x:0:\n", 0664, false, FileGroup::Unknown},
        // Last, as the folder keeps giving its group.
        {"a group given by a set-group-id folder, while its owner's own is private", root + guest,
         "root:x:0:\nguest:x:4242:\n", 0664, false, FileGroup::FolderGiven},
    };
    EXPECT_EXIT(
        {
            std::filesystem::create_directory(dir / "accounts");
            for (const auto& each : cases) {
                SCOPED_TRACE(each.what);
                test::use_account_databases(dir / "accounts", each.passwd, each.group);
                // A set-group-id folder gives its group to files created in it, not to those
                // already there. So the file is removed and written again, and the ASSERT makes
                // sure that it did get group 4242.
                if (each.fileGroup == FileGroup::FolderGiven) {
                    test::give_to_group(dir.path(), 4242);
                    std::filesystem::permissions(dir.path(), perms::set_gid,
                                                 std::filesystem::perm_options::add);
                    const std::string content = test::read_file(location_file);
                    std::filesystem::remove(location_file);
                    test::write_file(location_file, content);
                    ASSERT_EQ(test::linux_status(location_file).group, 4242u);
                }
                if (each.fileGroup == FileGroup::Guests) test::give_to_group(location_file, 4242);
                if (each.fileGroup == FileGroup::Unknown) test::give_to_group(location_file, 4343);
                // Set after the file may have been written anew, since a new file gets its mode
                // from the umask and not from the table.
                test::change_mode(location_file, each.mode);
                EXPECT_EQ(readRouterPort("lab", nullptr, nullptr),
                          each.believed ? router.port() : 0);
                EXPECT_EQ(messages.take().size(), each.believed ? 0u : 1u);
            }
            test::exit_with_test_result();
        },
        testing::ExitedWithCode(EXIT_SUCCESS), "");
}

TEST_F(LocationFile, ALockThatNobodyHoldsIsWaitedForUntilItIsAMinuteOld) {
    namespace fs = std::filesystem;
    const std::string lock = location_file + ".lock";
    test::write_file(lock, "");
    // At 58 s old, the lock has about 2 s to go before it is more than 60 s old. The check below
    // asks for a wait of at least 1 s, which leaves room for coarse file times.
    fs::last_write_time(lock, fs::file_time_type::clock::now() - std::chrono::seconds(58));
    RouterFileLock held;
    const auto start = std::chrono::steady_clock::now();
    // Blocks until the old lock may be broken, then takes it over and succeeds, with one message
    // giving its age as the reason.
    ASSERT_TRUE(lockRouterFile(&held, "lab", nullptr, nullptr));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(1))
        << "broken before it was more than a minute old";
    EXPECT_THAT(messages.take(),
                testing::ElementsAre(testing::HasSubstr("It is more than 60 seconds old.")));
    EXPECT_TRUE(unlockRouterFile(&held));
}

}  // namespace
