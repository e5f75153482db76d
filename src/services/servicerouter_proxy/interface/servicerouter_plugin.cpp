#include "services/servicerouter_proxy/interface/servicerouter_plugin.h"

namespace {

using Plugin = ServiceRouter_plugin_Impl;

constexpr STPInterface kServiceRouter = {
    .groupName = "ServiceRouter",
    .role = "plugin",
    .versionStamp = "1",
    .tags = kRouterFieldNames,
    .receiveTable = kRouterEvents,
    .sendTable = kRouterCalls,
};

template <size_t Row, auto Handler, class... Arguments>
void serve_with(Plugin& plugin, STPMessage& event, Arguments... arguments) {
    static constexpr auto kNames =
        field_names<TagCodec, typename Arguments::Value...>(kRouterEvents[Row].format);
    const FieldList fields(
        kNames.data(), BoundField<Direction::In, typename Arguments::Value>{arguments.value}...);

    fields.forInputs(TagReader{event, plugin});
    STPDispatch dispatch(plugin, Row);
    dispatch.logRequest([&](STPLog& log) { fields.forInputs(TagPrinter(log)); });
    (plugin.*Handler)(arguments.pass()...);
}

template <MessageName Name, auto Handler>
struct Route;

template <MessageName Name, class... Parameters, void (Plugin::*Handler)(Parameters...)>
struct Route<Name, Handler> {
    static constexpr size_t kRow = row_of(kRouterEvents, Name.text);
    static void serve(Plugin& plugin, STPMessage& event) {
        serve_with<kRow, Handler>(plugin, event, HandlerArgument<Parameters>{}...);
    }
};

constexpr auto kRoutes = by_row<
    Route<"ConnectionDroppedEvent", &Plugin::msg_ConnectionDroppedEvent>,
    Route<"ConnectionReplyEvent", &Plugin::msg_ConnectionReplyEvent>,
    Route<"ConnectionRequestedEvent", &Plugin::msg_ConnectionRequestedEvent>,
    Route<"ForwardedRequestValueOfNameOnPlugin", &Plugin::msg_ForwardedRequestValueOfNameOnPlugin>,
    Route<"LocationEvent", &Plugin::msg_LocationEvent>,
    Route<"PluginConnectedEvent", &Plugin::msg_PluginConnectedEvent>,
    Route<"PluginId", &Plugin::msg_PluginId>,
    Route<"PluginIdForServiceReplyEvent", &Plugin::msg_PluginIdForServiceReplyEvent>,
    Route<"RNBlockReservedEvent", &Plugin::msg_RNBlockReservedEvent>,
    Route<"RequestLogDump", &Plugin::msg_RequestLogDump>,
    Route<"ShutdownNowEvent", &Plugin::msg_ShutdownNowEvent>,
    Route<"StartLogging", &Plugin::msg_StartLogging>,
    Route<"StartPlugin", &Plugin::msg_StartPlugin>,
    Route<"ValueOfNameOnPluginEvent", &Plugin::msg_ValueOfNameOnPluginEvent>>();
static_assert(kRoutes.size() == kRouterEvents.size());

}  // namespace

ServiceRouter_plugin_Impl::ServiceRouter_plugin_Impl() : STPSpecClass(kServiceRouter) {}

void ServiceRouter_plugin_Impl::handleBinaryMessage(STPMessage& message, STPMessage* /*reply*/,
                                                    int32_t index) {
    if (const auto row = static_cast<uint32_t>(index); row < kRoutes.size()) {
        kRoutes[row](*this, message);
    } else {
        logLine(receiveLog(), "RECV: ServiceRouter_plugin_Impl: Received unknown message ID: %d\n",
                index);
    }
}
