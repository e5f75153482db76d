// What the factories need of the router client, which stands above them and defines these.
#pragma once

class ServiceFactory;
class ServiceRouter_Proxy;

// Builds the process-wide proxy unless it exists. No router is contacted.
void create_router_proxy();
// Run while the library unloads, after the last service has gone and before the factories do.
void destroy_router_proxy();

bool register_factory_with_router(ServiceRouter_Proxy& proxy, ServiceFactory& factory);
