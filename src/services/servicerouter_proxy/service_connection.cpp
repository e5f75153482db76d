#include "services/servicerouter_proxy/service_connection.h"

#include <algorithm>
#include <string>
#include <utility>

#include "services/servicerouter_proxy/servicerouter_proxy.h"
#include "shared/gen_exit.h"
#include "shared/gen_format.h"
#include "shared/qvxlog.h"

namespace {

std::string describe_accept(bool accepted, const STPError& error) {
    if (accepted && !error.failed()) return "Accepted direct connection";
    std::string line = "Failed to accept direct connection";
    if (error.failed()) {
        line += format_text(": Error code %d", static_cast<int32_t>(error.code));
        if (*error.text) line += format_text(": %s", error.text);
    }
    return line;
}

}  // namespace

DirectConnect_STPSocketListener::~DirectConnect_STPSocketListener() {
    if (refCount_ != 0) {
        gen_error_exit(kExitFatal, "Improper use of reference counting on DirectConnect object.\n");
    }
    if (getTransport()->isListening()) STPTransport::closeFD(getTransport()->getFD());
}

void DirectConnect_STPSocketListener::release() {
    if (--refCount_ <= 0) delete this;
}

void DirectConnect_STPSocketListener::onReadable() {
    // A handler may drop the connection, and even release the proxy.
    addRef();
    const DirectListenerPtr keepAlive(this);
    getTransport()->handleRead();
    if (getTransport()->isListening()) accept();
}

void DirectConnect_STPSocketListener::acceptIfArrived() {
    if (!getTransport()->isListening()) return;
    platform::SocketWatch watch{getSocket(), platform::kSocketReadable};
    if (platform::wait_for_sockets({&watch, 1}, std::chrono::microseconds(0)) > 0) onReadable();
}

void DirectConnect_STPSocketListener::accept() {
    STPError error;
    const bool accepted = getTransport()->tryAccept(true, &error);
    proxy_->logLine(proxy_->getLog(), "%s.\n", describe_accept(accepted, error).c_str());
}

ServiceConnectionRecord::ServiceConnectionRecord(
    STPSpecClass* connection, bool sharedObject, int32_t pluginId, bool accepted,
    std::unique_ptr<SharedObjectConnection> sharedObjectConnection,
    DirectListenerPtr directListener)
    : connection_(connection),
      pluginId_(pluginId),
      sharedObject_(sharedObject),
      accepted_(accepted),
      sharedObjectConnection_(std::move(sharedObjectConnection)),
      directListener_(std::move(directListener)) {}

ServiceConnectionRecord::~ServiceConnectionRecord() {
    connection_.reset();
    sharedObjectConnection_.reset();
    if (directListener_) {
        directListener_->getTransport()->disconnect();
        directListener_->getTransport()->discardAllDelayedMessages();
    }
}

ServiceConnRetryHandler::ServiceConnRetryHandler(STPSpecClass* connection, int32_t milliseconds,
                                                 ServiceRouter_Proxy* proxy)
    : ServiceConnRetryHandler(connection, milliseconds,
                              proxy ? proxy->getRouterTransport() : nullptr) {}

ServiceConnRetryHandler::ServiceConnRetryHandler(STPSpecClass* connection, int32_t milliseconds,
                                                 STPTransport* transport)
    : STPRetryHandler(transport), connection_(connection) {
    setTimeout(static_cast<uint32_t>(std::max(milliseconds, 0)));
}

bool ServiceConnRetryHandler::retryOp() {
    if (connection_ && connection_->isDown()) {
        QVXLog_Message(kRetryLogCategory,
                       "bool ServiceConnRetryHandler::retryOp(): Connection down");
        return false;
    }
    return STPRetryHandler::retryOp();
}
