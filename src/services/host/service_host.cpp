#include "services/host/service_host.h"

#include <utility>

#include "services/host/service_factory.h"
#include "shared/gen_exit.h"
#include "shared/libcxxutil/ut_idle.h"

namespace {

constinit ServiceHost* registry = nullptr;

}  // namespace

HostFuncListener::HostFuncListener(HostFunction host, STPTransport* transport)
    : host_(host), transport_(transport) {
    if (IdleNotifier* loop = IdleNotifier::getGlobalNotifier()) loop->addSocketListener(this);
}

HostFuncListener::~HostFuncListener() {
    if (IdleNotifier* loop = IdleNotifier::getGlobalNotifier()) loop->removeSocketListener(this);
}

void HostFuncListener::onReadable() {
    // The host may use its turn to shut the service down, and this listener with it.
    const Ref transport = transport_;
    host_();
    if (transport->wantsRead()) transport->handleRead();
}

HostedService::~HostedService() {
    connection_->discardDelayedMessages();
    listener_.getTransport()->disconnect();
}

ServiceHost* ServiceHost::current() {
    return registry;
}

ServiceHost& ServiceHost::getOrCreate() {
    if (!registry) registry = new ServiceHost;
    return *registry;
}

void ServiceHost::destroy() {
    delete std::exchange(registry, nullptr);
}

int32_t ServiceHost::initializeService(const char* name, const LinkEnd& host, LinkEnd& own,
                                       HostFunction hostFunction) {
    ServiceFactory* factory = ServiceFactoryList::instance().findByName(name);
    if (!factory) return kNoService;

    Ref<STPTransport> transport = make_ref<STPTransport>();
    own.fields = transport->exportSharedObjectFields();
    if (!transport->linkSharedObject(host.fields, host.wake, host.transportId) ||
        !transport->getWakeCallback(own.wake, own.transportId)) {
        return kNoService;
    }
    Ref<STPSpecClass> server = factory->createService(transport.get(), kServiceRN, kHostRN);
    if (!server) return kNoService;

    const STPSpecClass* conn = server.get();
    const STPTransport* t = transport.get();
    services_.try_emplace(++lastId_, server.get(), transport.get(), hostFunction);
    server.reset();
    transport.reset();
    // Only the record holds the connection end; the record's listener and the end hold the
    // transport.
    GEN_ASSERT(conn->getNumRefs() == 1);
    GEN_ASSERT(t->getRefCount() == 2);
    return lastId_;
}

bool ServiceHost::shutdownService(int32_t id) {
    return services_.erase(id) > 0;
}

void ServiceHost::driveIdle(int32_t id) {
    const Ref transport(registry ? registry->getTransport(id) : nullptr);
    if (!transport || !transport->wantsRead()) return;
    transport->handleRead();
    // A service that was shut down meanwhile is disconnected, and so has no output.
    if (transport->hasOutputForPeer()) registry->services_.at(id).callHost();
}

STPSpecClass* ServiceHost::getConnection(int32_t id) const {
    const auto service = services_.find(id);
    return service == services_.end() ? nullptr : service->second.getConnection();
}

STPTransport* ServiceHost::getTransport(int32_t id) const {
    const STPSpecClass* connection = getConnection(id);
    return connection ? connection->getTransport() : nullptr;
}
