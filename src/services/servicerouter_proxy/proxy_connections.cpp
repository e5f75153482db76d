// The proxy's records of service connections, and the two ways in which a connection ends.
#include "services/servicerouter_proxy/servicerouter_proxy.h"

#include <algorithm>
#include <utility>

#include "services/servicerouter_proxy/remove_first.h"

void ServiceRouter_Proxy::addServiceConnection(
    STPSpecClass* conn, bool sharedObject, int32_t pluginId, bool accepted,
    std::unique_ptr<SharedObjectConnection> sharedObjectConnection, DirectListenerPtr direct) {
    addServiceConnectionRecord(std::make_unique<ServiceConnectionRecord>(
        conn, sharedObject, pluginId, accepted, std::move(sharedObjectConnection),
        std::move(direct)));
}

void ServiceRouter_Proxy::addServiceConnectionRecord(RecordPtr record) {
    lendLog(*record->getConnection());
    _serviceConnections.push_back(std::move(record));
}

void ServiceRouter_Proxy::addNegotiatingConnection(STPSpecClass* conn, int32_t pluginId,
                                                   bool accepted, DirectListenerPtr direct) {
    lendLog(*conn);
    _negotiatingConnections.push_back(std::make_unique<ServiceConnectionRecord>(
        conn, false, pluginId, accepted, nullptr, std::move(direct)));
}

void ServiceRouter_Proxy::establish(const STPSpecClass* conn) {
    const auto record =
        std::ranges::find(_negotiatingConnections, conn, &ServiceConnectionRecord::getConnection);
    if (record == _negotiatingConnections.end()) return;
    _serviceConnections.splice(_serviceConnections.end(), _negotiatingConnections, record);
}

// The connection may well outlive the log.
ServiceRouter_Proxy::RecordPtr ServiceRouter_Proxy::takeRecord(Records& records,
                                                               const STPSpecClass* conn) {
    const auto found = std::ranges::find(records, conn, &ServiceConnectionRecord::getConnection);
    if (found == records.end()) return nullptr;
    RecordPtr record = std::move(*found);
    records.erase(found);
    withdrawLog(*record->getConnection());
    return record;
}

void ServiceRouter_Proxy::removeServiceConnection(STPSpecClass* conn) {
    takeRecord(_serviceConnections, conn);
}

ServiceRouter_Proxy::RecordPtr ServiceRouter_Proxy::takeNegotiatingConnection(STPSpecClass* conn) {
    return takeRecord(_negotiatingConnections, conn);
}

const ServiceConnectionRecord* ServiceRouter_Proxy::findRecord(
    const std::function<bool(const ServiceConnectionRecord&)>& matches) const {
    for (const Records* records : {&_serviceConnections, &_negotiatingConnections}) {
        for (const RecordPtr& record : *records) {
            if (matches(*record)) return record.get();
        }
    }
    return nullptr;
}

const ServiceConnectionRecord* ServiceRouter_Proxy::recordOf(const STPSpecClass* conn) const {
    return findRecord([&](const auto& record) { return record.getConnection() == conn; });
}

bool ServiceRouter_Proxy::isOutgoingConnection(const STPSpecClass* conn) const {
    const ServiceConnectionRecord* record = recordOf(conn);
    return record && !record->isAccepted();
}

STPSpecClass* ServiceRouter_Proxy::findConnectionByPluginId(int32_t pluginId) const {
    const ServiceConnectionRecord* found =
        findRecord([&](const auto& record) { return record.getPluginId() == pluginId; });
    return found ? found->getConnection() : nullptr;
}

int32_t ServiceRouter_Proxy::getPluginIdOfConnection(const STPSpecClass* conn) const {
    const ServiceConnectionRecord* record = recordOf(conn);
    return record ? record->getPluginId() : kNoPlugin;
}

bool ServiceRouter_Proxy::dropServiceConnection(STPSpecClass* conn, RetryHandler* rt, bool force) {
    if (_proxyDisabled || (!force && conn->getBusyCount() > 0)) return false;
    const Ref keepAlive(this);
    const Ref dropped(conn);
    conn->markDown();

    // The link to a shared object has numbers of its own, which mean something else to the router.
    const bool onOwnLink = conn->getTransport() != getTransport() && conn->getTransport() &&
                           conn->getTransport()->isLoopback();
    if (!onOwnLink) {
        sendDropServiceConnection(conn->getLocalRN(), conn->getRemoteRN(), true, rt, nullptr);
        if (isOutgoingConnection(conn)) sendReleaseRN(conn->getLocalRN(), false, rt, nullptr);
    }
    notifyConnectionDied(conn);
    removeServiceConnection(conn);
    return true;
}

// The event names this side's number first, whichever side that is.
void ServiceRouter_Proxy::msg_ConnectionDroppedEvent(RN serviceRN, RN remoteRN) {
    const ServiceConnectionRecord* found = findRecord([&](const ServiceConnectionRecord& record) {
        return !record.isSharedObject() && record.getConnection()->getLocalRN() == serviceRN &&
               record.getConnection()->getRemoteRN() == remoteRN;
    });
    if (!found) {
        for (ConnectionReplyRecord& reply : _connectionReplies) {
            if (reply.localRN == serviceRN && reply.serviceRN == remoteRN) reply.dropped = true;
        }
        return;
    }
    RecordPtr record = takeRecord(_serviceConnections, found->getConnection());
    if (!record) record = takeNegotiatingConnection(found->getConnection());
    const bool outgoing = !record->isAccepted();
    closeServiceConnection(std::move(record), outgoing);
}

void ServiceRouter_Proxy::closeServiceConnection(RecordPtr record, bool outgoing) {
    STPSpecClass* conn = record->getConnection();
    if (outgoing && !record->isSharedObject()) {
        sendReleaseRN(conn->getLocalRN(), false, nullptr, nullptr);
    }
    conn->markDown();
    notifyConnectionDied(conn);
}

// A listener may remove, and then delete, itself or any other.
void ServiceRouter_Proxy::notifyConnectionDied(STPSpecClass* conn) {
    const auto isListed = [this](const ConnectionDiedListener* listener) {
        return std::ranges::count(_connectionDiedListeners, listener) > 0;
    };
    for (ConnectionDiedListener* listener : std::vector(_connectionDiedListeners)) {
        if (isListed(listener)) listener->connectionDied(conn);
        if (isListed(listener) && listener->getConnection() == conn &&
            listener->removeAfterNotify()) {
            remove_first(_connectionDiedListeners, listener);
        }
    }
}
