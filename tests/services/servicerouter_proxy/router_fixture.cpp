#include "router_fixture.h"

#include <algorithm>
#include <filesystem>

#include "shared/libcxxutil/ut_idle.h"
#include "shared/program_name.h"
#include "support/build_output.h"

namespace {

constexpr uint32_t kPatienceMs = 60'000;

const char* private_directory = nullptr;

}  // namespace

CommandLine::CommandLine(Lines words) : words_(std::move(words)) {
    words_.insert(words_.begin(), "program");
    for (std::string& word : words_) argv.push_back(word.data());
    argc = static_cast<int>(argv.size());
    argv.push_back(nullptr);
}

Lines CommandLine::rest() const {
    EXPECT_EQ(argv[argc], nullptr);
    return {argv.begin() + 1, argv.begin() + argc};
}

WithRouter::WithRouter() {
    gen_setprogpath(test::built_program("router_tests").c_str());
    // The loop's first pass adds a timer of its own.
    IdleNotifier::getGlobalNotifier()->notifyIdle(false);
    loopClients_ = IdleNotifier::getGlobalNotifier()->pendingCount();
    private_directory = dir.path().c_str();
    gen_process_hooks.temporary_directory = [] { return private_directory; };
    router.writeLocationFile(location_file);
}

WithRouter::~WithRouter() {
    Proxy::releaseGlobalProxy();
    EXPECT_FALSE(STPTransport::anyExists());
    EXPECT_EQ(IdleNotifier::getGlobalNotifier()->pendingCount(), loopClients_);
    EXPECT_FALSE(std::filesystem::exists(location_file + ".lock"));
    EXPECT_EQ(messages.take(), Lines());
}

std::unique_ptr<RetryHandler> WithRouter::newWaiter() {
    return std::make_unique<test::ActingRetryHandler>([this] { pump(); }, kPatienceMs);
}

void WithRouter::pump() {
    router.pump();
    IdleNotifier::getGlobalNotifier()->notifyIdle(false);
    IdleNotifier::getGlobalNotifier()->notifySocketActivity(0, true, true);
}

bool WithRouter::until(const std::function<bool()>& condition) {
    const auto limit = newWaiter();
    for (const RetryLoop loop(limit.get()); !condition(); pump()) {
        if (!loop.mayGoOn()) return false;
    }
    return true;
}

Lines WithRouter::sync(Proxy& proxy) {
    // The second round trip carries what the proxy answered during the first.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(proxy.getPluginIdForService("sync", nullptr, rt, false, nullptr), -1);
    }
    EXPECT_TRUE(proxy.isUsable());
    Lines lines = router.take();
    std::erase_if(lines, [](const auto& line) { return line.find("\"sync\"") != line.npos; });
    return lines;
}

Ref<Proxy> WithRouter::makeProxy() {
    Ref<Proxy> proxy = make_ref<Proxy>();
    proxy->setRetryHandler(newWaiter());
    return proxy;
}

Ref<Proxy> WithRouter::connectedProxy() {
    Ref<Proxy> proxy = makeProxy();
    EXPECT_TRUE(proxy->connectToSpecifiedRouter(true, "127.0.0.1", router.port(), rt));
    sync(*proxy);
    return proxy;
}

Proxy& WithRouter::globalProxy() {
    Proxy::ensureGlobalProxy().setRetryHandler(newWaiter());
    return *Proxy::getGlobalProxy();
}

bool WithRouter::createGlobal(Lines options, bool may_launch) {
    globalProxy();
    options.insert(options.begin(), {"-sr_zone", "lab"});
    CommandLine line(options);
    return Proxy::createGlobalProxy(true, &line.argc, line.argv.data(), nullptr, false, rt, true,
                                    may_launch);
}

test::AskFactory& WithRouter::offer(Proxy& proxy, const char* name, int32_t limit) {
    factories_.push_back(std::make_unique<test::AskFactory>(proxy, name, limit));
    if (proxy.isTransportAlive()) sync(proxy);
    return *factories_.back();
}

std::string WithRouter::request(Proxy& proxy, const char* service, STPSpecClass& end, bool direct) {
    bool found = true;
    bool accepted = true;
    HookText error;
    if (proxy.requestServiceConnection(service, &end, &found, &accepted, rt, nullptr, false, false,
                                       false, direct, &error)) {
        return "connected";
    }
    return (accepted ? "accepted: " : found ? "found: " : "") + test::text(error);
}

void WithRouter::startPlugin() {
    const std::string program = test::built_program("router_plugin");
    const char* const argv[] = {program.c_str(), "-sr_zone", "lab", nullptr};
    dir.write("home/.keep", "");
    plugin.setArgv(argv, 3);
    plugin.addEnvironment("TMP", dir.path().c_str());
    plugin.setWorkingDirectory((dir / "home").c_str());
    plugin.setCollectStdout(true);
    plugin.setMergeStderr(true);
    ASSERT_TRUE(plugin.execute());
    ASSERT_TRUE(until([&] { return router.offers("plugin"); }));
}

int32_t WithRouter::pluginExitStatus(const std::string& output) {
    if (!until([&] { return plugin.wait(1); })) return -1;
    EXPECT_EQ(gen_or_empty(plugin.stdoutText().get()), output);
    return plugin.exitStatus();
}
