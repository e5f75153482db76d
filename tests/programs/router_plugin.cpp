// A stand-alone program that offers the service "plugin" through the router until it is asked to
// quit or the router goes. Its exit status tells whether it left anything behind.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "services/servicerouter_proxy/servicerouter_proxy.h"
#include "services/servicerouter_proxy/svc_eventloop.h"
#include "shared/indgeninit.h"
#include "shared/indgensys/process.h"
#include "shared/libcxxutil/ut_system/command.h"
#include "support/build_output.h"
#include "support/router/ask_service.h"

namespace {

enum Status { kClean = 10, kNoRouter, kLeftOver };

// A child stands for the router's process, first alive and then ended.
void report_on_router() {
    const std::string probe = test::built_program("child_probe");
    const char* const argv[] = {probe.c_str(), "linger", nullptr};
    UTCommand router(argv, -1);
    router.setCollectStdout(true);
    if (!router.execute()) return;
    ServiceRouter_Proxy::reportRouterExitTimeout(router.getChildPid(), "plugin other");
    ServiceRouter_Proxy::reportRouterExitTimeout(router.getChildPid(), "svc_router");
    router.terminate();
    platform::wait_for_child(router.getChildPid());
    ServiceRouter_Proxy::reportRouterExitTimeout(router.getChildPid(), "svc_router");
}

struct Wishes : ExitCondition, LoopAction {
    bool mayExit() override { return quit; }
    bool mustExitNow() override { return false; }
    // Not from the handler: the answer has to leave first.
    void perform() override {
        if (to_drop) proxy().dropServiceConnection(to_drop.get(), nullptr, false);
        to_drop.reset();
    }
    static ServiceRouter_Proxy& proxy() { return *ServiceRouter_Proxy::getGlobalProxy(); }

    std::string answer(STPSpecClass& server, const std::string& question) {
        const std::string word = question.substr(0, question.find(' '));
        const std::string rest = question.substr(question.find(' ') + 1);
        if (word == "pid") return std::to_string(gen_getpid());
        if (word == "args") return arguments;
        if (word == "cwd") return std::filesystem::current_path().filename().string();
        if (word == "env") return gen_or_empty(std::getenv(rest.c_str()));
        if (word == "count") return std::to_string(proxy().getNumServiceConnections());
        if (word == "way") {
            return server.getTransport() == proxy().getTransport() ? "routed" : "direct";
        }
        if (word == "resolve") {
            return proxy().resolvePathForConnection(&server, rest.c_str(), nullptr).get();
        }
        if (word == "drop") to_drop = Ref(&server);
        if (word == "report") report_on_router();
        if (word == "quit" || word == "report") quit = true;
        return "ok";
    }

    std::string arguments;
    Ref<STPSpecClass> to_drop;
    bool quit = false;
};

}  // namespace

int main(int argc, char** argv) {
    gen_init(false, &argc, argv, 0, 0);
    test::AskFactory factory("plugin");
    Wishes wishes;
    factory.answer = std::bind_front(&Wishes::answer, &wishes);
    Wishes::proxy().addNameValueResolver(
        std::make_unique<NameValueResolver>("colour", "blue", false));

    const bool connected = ServiceRouter_Proxy::createGlobalProxy(true, &argc, argv, nullptr, false,
                                                                  nullptr, false, false);
    for (int i = 1; i < argc; ++i) wishes.arguments.append("[").append(argv[i]).append("]");
    if (connected) {
        Svc_EventLoop loop;
        loop.addExitCondition(&wishes);
        loop.addLoopAction(&wishes);
        loop.run();
    }
    ServiceRouter_Proxy::destroyGlobalProxy(false);
    if (STPTransport::anyExists() || factory.getCreatedCount() > 0) return kLeftOver;
    return connected ? kClean : kNoRouter;
}
