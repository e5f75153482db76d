// What the tests of the router client share: a router, a private temporary directory, and a wait
// that gives the router and every proxy of this process their turns.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "services/servicerouter_proxy/servicerouter_proxy.h"
#include "shared/gen_exit.h"
#include "shared/libcxxutil/ut_system/command.h"
#include "support/captured_messages.h"
#include "support/hook_text.h"
#include "support/router/ask_service.h"
#include "support/router/router.h"
#include "support/temp_dir.h"

using Lines = std::vector<std::string>;
using Proxy = ServiceRouter_Proxy;
using Fault = test::Router::Fault;
using test::slashed;
using test::Tagged;

class CommandLine {
public:
    // Puts a program name in front.
    explicit CommandLine(Lines words);
    Lines rest() const;

    int argc = 0;
    std::vector<char*> argv;

private:
    Lines words_;
};

class CollectingLog : public STPLog {
public:
    explicit CollectingLog(Lines& lines) : lines_(lines) {}

private:
    void emitLine(const char* line) override { lines_.emplace_back(line); }

    Lines& lines_;
};

// Fails a test that leaves a transport, a client of the event loop, a lock file or an unexpected
// message behind.
class WithRouter : public testing::Test {
protected:
    // The exit status of router_plugin after an orderly end.
    static constexpr int32_t kCleanExit = 10;

    WithRouter();
    ~WithRouter() override;

    void pump();
    [[nodiscard]] bool until(const std::function<bool()>& condition);
    // Returns once the router and the proxy have handled all that each had sent the other, with
    // what the router has received since the last time.
    Lines sync(Proxy& proxy);

    // These wait by pumping also where no retry handler can be given.
    Ref<Proxy> makeProxy();
    Ref<Proxy> connectedProxy();
    Proxy& globalProxy();
    bool createGlobal(Lines options, bool may_launch = false);
    // Lives until the proxies have gone.
    test::AskFactory& offer(Proxy& proxy, const char* name, int32_t limit = -1);

    // "connected", or what the caller is told: "found: refused".
    std::string request(Proxy& proxy, const char* service, STPSpecClass& end, bool direct = false);
    std::string ask(STPSpecClass& end, const std::string& text) { return test::ask(end, text, rt); }

    // Starts router_plugin, which finds the router by its file, and waits for its service.
    void startPlugin();
    // Also compares all that it has written.
    int32_t pluginExitStatus(const std::string& output = "");

    const test::TempDir dir;
    const std::string location_file = dir / "svc_lab";
    test::CapturedMessages messages;
    test::Router router;
    const std::unique_ptr<RetryHandler> waiter = newWaiter();
    RetryHandler* const rt = waiter.get();
    UTCommand plugin;

private:
    std::unique_ptr<RetryHandler> newWaiter();

    const ScopedValue<GenProcessHooks> hooks_{gen_process_hooks, gen_process_hooks};
    size_t loopClients_ = 0;
    std::vector<std::unique_ptr<test::AskFactory>> factories_;
};
