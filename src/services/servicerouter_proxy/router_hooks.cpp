// There is no router client yet.
#include "services/host/router_hooks.h"

void create_router_proxy() {}

void destroy_router_proxy() {}

bool register_factory_with_router(ServiceRouter_Proxy& /*proxy*/, ServiceFactory& /*factory*/) {
    return false;
}
