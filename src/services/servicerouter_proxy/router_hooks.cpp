/*
 * Plain functions forward to ServiceRouter_Proxy: two create and release the global proxy, one
 * registers a factory with a given proxy.
 */
#include "services/host/router_hooks.h"

#include "services/servicerouter_proxy/servicerouter_proxy.h"

void create_router_proxy() {
    ServiceRouter_Proxy::ensureGlobalProxy();
}

void destroy_router_proxy() {
    ServiceRouter_Proxy::releaseGlobalProxy();
}

bool register_factory_with_router(ServiceRouter_Proxy& proxy, ServiceFactory& factory) {
    return proxy.registerServiceFactory(&factory, nullptr);
}
