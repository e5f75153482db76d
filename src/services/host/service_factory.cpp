#include "services/host/service_factory.h"

#include <algorithm>

#include "services/host/router_hooks.h"

namespace {

constinit bool any_service_created = false;

}  // namespace

ServiceFactory::ServiceFactory(const char* name, int32_t instanceLimit, bool registered)
    : name_(name), instanceLimit_(instanceLimit), list_(ServiceFactoryList::instance()) {
    create_router_proxy();
    if (registered) list_.append(this);
}

ServiceFactory::ServiceFactory(ServiceRouter_Proxy& proxy, const char* name, int32_t instanceLimit)
    : name_(name), instanceLimit_(instanceLimit), list_(ServiceFactoryList::instance()) {
    register_factory_with_router(proxy, *this);
}

ServiceFactory::~ServiceFactory() {
    list_.remove(this);
}

bool ServiceFactory::canCreate(STPTransport* /*transport*/, RN /*local*/, RN /*remote*/) {
    return instanceLimit_ == kUnlimited || getCreatedCount() < instanceLimit_;
}

Ref<STPSpecClass> ServiceFactory::createService(STPTransport* transport, RN local, RN remote) {
    if (!canCreate(transport, local, remote)) return nullptr;
    Ref<STPSpecClass> server = create(transport, local, remote);
    if (server) {
        server->keepToken(token_);
        hasCreated_ = true;
        any_service_created = true;
    }
    return server;
}

bool ServiceFactory::anyServiceCreated() {
    return any_service_created;
}

ServiceFactoryList& ServiceFactoryList::instance() {
    static ServiceFactoryList list;
    return list;
}

ServiceFactory* ServiceFactoryList::findByName(std::string_view name) const {
    const auto found = std::ranges::find_if(
        factories_, [&](const ServiceFactory* factory) { return factory->getName() == name; });
    return found == factories_.end() ? nullptr : *found;
}
