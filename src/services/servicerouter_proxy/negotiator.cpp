#include "services/servicerouter_proxy/negotiator.h"

#include <algorithm>
#include <utility>

#include "services/servicerouter_proxy/servicerouter_proxy.h"
#include "shared/genout.h"
#include "shared/libcxxutil/ut_idle.h"

namespace {

bool has_outcome(const PendingNegotiation& entry) {
    const STPSpecClass& connection = *entry.connection;
    return connection.isDown() || connection.isNegotiated() || !connection.getTransport() ||
           connection.getTransport()->isDead();
}

}  // namespace

Negotiator::~Negotiator() {
    if (pending_.empty()) return;
    if (IdleNotifier* loop = IdleNotifier::getGlobalNotifier()) loop->removeIdler(this);
}

void Negotiator::add(Ref<STPSpecClass> connection, int32_t pluginId, ServiceFactory* factory) {
    STPError error;
    connection->sendNegotiate(false, nullptr, &error);
    if (error.failed()) {
        gen_warning("failed to negotiate - %s\n", error.text);
        proxy_->abandonAcceptedConnection(*connection);
        proxy_->removeNegotiatingConnection(connection.get());
        return;
    }
    if (IdleNotifier* loop = IdleNotifier::getGlobalNotifier()) loop->addIdler(this);
    pending_.push_back({std::move(connection), pluginId, factory});
}

// A factory may wait, and so come back here or release the proxy: each search starts anew.
void Negotiator::idle(IdleNotifier* notifier) {
    const Ref keepAlive(proxy_);
    for (;;) {
        const auto found = std::ranges::find_if(pending_, has_outcome);
        if (found == pending_.end()) return;
        const PendingNegotiation entry = std::move(*found);
        pending_.erase(found);
        if (pending_.empty()) notifier->removeIdler(this);
        proxy_->finishAcceptedConnection(*entry.connection, *entry.factory);
    }
}
