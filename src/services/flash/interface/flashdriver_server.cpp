#include "services/flash/interface/flashdriver_server.h"

#include "shared/gen_exit.h"

namespace {

using Server = FlashDriver_server_Impl;

constexpr STPInterface kFlashDriver = {
    .groupName = "FlashDriver",
    .role = "server",
    .versionStamp = "1",
    .receiveTable = kFlashRequests,
    .sendTable = kFlashHostCalls,
};

struct Exchange {
    Server& server;
    STPMessage& request;
    STPMessage* reply;
};

template <size_t Row, auto Handler, class... Arguments>
void serve_with(const Exchange& exchange, Arguments... arguments) {
    static constexpr auto kNames =
        field_names<FieldCodec, typename Arguments::Value...>(kFlashRequests[Row].format);
    const FieldList fields(
        kNames.data(), BoundField<Arguments::kWay, typename Arguments::Value>{arguments.value}...);

    fields.forInputs(FieldReader{exchange.request});
    STPDispatch dispatch(exchange.server, Row);
    dispatch.logRequest([&](STPLog& log) { fields.forInputs(FieldPrinter(log)); });
    (exchange.server.*Handler)(arguments.pass()...);
    if (exchange.reply == nullptr) return;
    fields.forOutputs(FieldWriter{*exchange.reply});
    dispatch.logReply([&](STPLog& log) { fields.forOutputs(FieldPrinter(log)); });
}

template <MessageName Name, auto Handler>
struct Route;

template <MessageName Name, class... Parameters, void (Server::*Handler)(Parameters...)>
struct Route<Name, Handler> {
    static constexpr size_t kRow = row_of(kFlashRequests, Name.text);
    static void serve(const Exchange& exchange) {
        serve_with<kRow, Handler>(exchange, HandlerArgument<Parameters>{}...);
    }
};

constexpr auto kRoutes =
    by_row<Route<"asynchronous_erase", &Server::msg_asynchronous_erase>,
           Route<"blank_map", &Server::msg_blank_map>, Route<"block_crc", &Server::msg_block_crc>,
           Route<"block_erase_done", &Server::msg_block_erase_done>,
           Route<"block_erased", &Server::msg_block_erased>,
           Route<"copy_to_flash", &Server::msg_copy_to_flash>, Route<"detect", &Server::msg_detect>,
           Route<"driver_valid", &Server::msg_driver_valid>,
           Route<"driver_version", &Server::msg_driver_version>,
           Route<"find_chip_in_db", &Server::msg_find_chip_in_db>,
           Route<"get_agent_size", &Server::msg_get_agent_size>,
           Route<"get_detect_rank", &Server::msg_get_detect_rank>,
           Route<"get_flash_type", &Server::msg_get_flash_type>,
           Route<"program_direct", &Server::msg_program_direct>,
           Route<"read_array", &Server::msg_read_array>, Route<"reset", &Server::msg_reset>,
           Route<"start_block_erase", &Server::msg_start_block_erase>,
           Route<"verify", &Server::msg_verify>>();
static_assert(kRoutes.size() == kFlashRequests.size());

}  // namespace

FlashDriver_server_Impl::FlashDriver_server_Impl() : STPSpecClass(kFlashDriver) {}

void FlashDriver_server_Impl::handleAsciiMessage(STPMessage& request, STPMessage* reply,
                                                 int32_t index) {
    const std::string_view name = request.parseWord();
    const auto row = static_cast<uint32_t>(index == kNoMessageId ? receiveIdN(name) : index);
    if (row < kRoutes.size()) kRoutes[row]({*this, request, reply});
}

FlashDriver_Server::FlashDriver_Server(STPTransport* transport, RN local, RN remote) {
    setTransport(transport, local, remote, 0);
}

FlashDriver_ServiceFactory::FlashDriver_ServiceFactory(Creator& creator, const char* name)
    : ServiceFactory(name, kUnlimited, true), creator_(creator) {
    GEN_ASSERT(isSharedObject);
}

Ref<STPSpecClass> FlashDriver_ServiceFactory::create(STPTransport* transport, RN local, RN remote) {
    return creator_.create(transport, local, remote);
}
