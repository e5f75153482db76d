// Questions about the router's other plugins, and requests to start or connect one.
#include "services/servicerouter_proxy/servicerouter_proxy.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "shared/gen_clock.h"
#include "shared/genout.h"
#include "shared/indgensys/process.h"
#include "shared/libcxxutil/ut_system/argv.h"

namespace {

constexpr uint32_t kPollPauseMs = 100;
// The program that asks.
constexpr int32_t kExpectedPersistent = 1;

int32_t count_persistent(const ConnectedPluginInfoList& plugins) {
    return static_cast<int32_t>(
        std::ranges::count_if(plugins.data, &ConnectedPluginInfo::_persistent));
}

int32_t refuse(const char* reason, HookText* errors) {
    if (errors) *errors = gen_strdup(reason);
    return kNoPlugin;
}

}  // namespace

int32_t ServiceRouter_Proxy::getPluginIdForService(const char* serviceName, const char* working_dir,
                                                   RetryHandler* rt, bool startup_if_not_running,
                                                   bool* found) {
    const Ref keepAlive(this);
    const uint32_t cookie = ++_nextGlobalCookie;
    if (!ensureConnected(rt)) return kNoPlugin;

    STPError error;
    sendRequestPluginIdForService(cookie, serviceName, working_dir, startup_if_not_running, false,
                                  rt, &error);
    const auto reply = error.failed() ? std::nullopt : awaitPluginIdForServiceReply(cookie, rt);
    if (found) *found = reply && reply->found;
    return reply ? reply->plugin_id : kNoPlugin;
}

std::optional<PluginIdForServiceReply> ServiceRouter_Proxy::awaitPluginIdForServiceReply(
    uint32_t cookie, RetryHandler* rt) {
    return awaitEntry(_pluginIdForServiceReplies, cookie, rt);
}

void ServiceRouter_Proxy::msg_PluginIdForServiceReplyEvent(uint32_t cookie,
                                                           const char* service_name,
                                                           int32_t plugin_id, bool found) {
    _pluginIdForServiceReplies[cookie] = {gen_strdup(service_name), plugin_id, found};
}

int32_t ServiceRouter_Proxy::launchPlugin(const char* const* argv, int argc, RetryHandler* rt,
                                          bool client_start, HookText* errors,
                                          const char* working_dir) {
    const Ref keepAlive(this);
    if (_proxyDisabled || argc <= 0 || !argv || !*gen_or_empty(argv[0])) return kNoPlugin;
    if (!ensureConnected(rt)) return kNoPlugin;

    Texts words;
    for (int i = 0; i < argc; ++i) words.data.push_back(gen_strdup(argv[i]));
    const uint32_t cookie = ++_nextGlobalCookie;
    STPError error;
    send_RequestPluginLaunch(words, cookie, client_start, working_dir, false, nullptr, &error);
    return error.failed() ? kNoPlugin : awaitPluginConnected(cookie, rt, errors);
}

int32_t ServiceRouter_Proxy::launchPluginCommand(const char* commandLine, RetryHandler* rt,
                                                 bool client_start, HookText* errors) {
    int32_t count = 0;
    const OwnedArgv words = ut_string_to_argv(gen_or_empty(commandLine), &count, false, false);
    return launchPlugin(words.get(), count, rt, client_start, errors, nullptr);
}

int32_t ServiceRouter_Proxy::connectPlugin(const char* host, int32_t port, RetryHandler* rt,
                                           HookText* errors) {
    const Ref keepAlive(this);
    if (_proxyDisabled) return kNoPlugin;
    if (!host || !*host) return refuse("Invalid host specified.", errors);
    if (!ensureConnected(rt)) return refuse("Unable to connect to ServiceRouter.", errors);

    const uint32_t cookie = ++_nextGlobalCookie;
    STPError error;
    sendRequestPluginConnect(host, port, cookie, false, nullptr, &error);
    return error.failed() ? kNoPlugin : awaitPluginConnected(cookie, rt, errors);
}

int32_t ServiceRouter_Proxy::awaitPluginConnected(uint32_t cookie, RetryHandler* rt,
                                                  HookText* errors) {
    std::optional<PluginConnectedResult> result = awaitEntry(_pluginConnectedResults, cookie, rt);
    if (!result) return kNoPlugin;
    if (errors) *errors = std::move(result->errors);
    return result->pluginID;
}

void ServiceRouter_Proxy::msg_PluginConnectedEvent(uint32_t cookie, int32_t pluginID,
                                                   const char* errors) {
    _pluginConnectedResults[cookie] = {pluginID, gen_strdup(errors)};
}

bool ServiceRouter_Proxy::getConnectedPluginInfo(RetryHandler* rt, ConnectedPluginInfoList* list) {
    if (!list) return false;
    STPError error;
    send_GetConnectedPluginInfo(list, rt, &error);
    return !error.failed();
}

int32_t ServiceRouter_Proxy::getNumPersistentServices(RetryHandler* rt, int32_t* numTotal) {
    int32_t persistent = 0;
    int32_t total = 0;
    STPError error;
    sendNumPersistentServices(&persistent, &total, rt, &error);
    if (error.failed()) return -1;
    if (numTotal) *numTotal = total;
    return persistent;
}

bool ServiceRouter_Proxy::waitForPersistentServices(RetryHandler* rt, int32_t milliseconds) {
    const Ref proxy(_globalProxy);
    for (const int64_t start = ut_tick_count();
         ut_ticks_between(start, ut_tick_count()) < milliseconds; gen_sleep_ms(kPollPauseMs)) {
        if (!proxy) return true;
        ConnectedPluginInfoList plugins;
        if (!proxy->getConnectedPluginInfo(rt, &plugins)) return !proxy->isTransportAlive();
        if (count_persistent(plugins) <= kExpectedPersistent) return true;
    }
    return false;
}

bool ServiceRouter_Proxy::reportPersistentServices(RetryHandler* rt) {
    const Ref proxy(_globalProxy);
    ConnectedPluginInfoList plugins;
    if (!proxy || !proxy->getConnectedPluginInfo(rt, &plugins)) return false;
    const int32_t count = count_persistent(plugins);
    if (count <= kExpectedPersistent) return false;

    gen_fprintf(stderr,
                "ERROR: %d persistent services still alive, only 1 expected. Still connected:\n",
                count);
    for (const ConnectedPluginInfo& plugin : plugins.data) {
        if (!plugin._persistent || plugin._pluginID == proxy->getPluginId()) continue;
        const char* name = plugin._exec && *plugin._exec ? plugin._exec.get() : "Unnamed";
        gen_fprintf(stderr, "\t%s, PluginId: %d, persistent: %d\n", name, plugin._pluginID,
                    plugin._persistent);
    }
    return true;
}
