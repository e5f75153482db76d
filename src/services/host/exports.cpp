// The four entry points through which a host runs a service. jedecflash.h states their contract.
#include <cstdlib>
#include <exception>

#include "jedecflash.h"
#include "platform/export.h"
#include "services/host/library_load.h"
#include "services/host/service_host.h"
#include "shared/genout.h"
#include "shared/indgeninit.h"
#include "shared/libvp.h"

namespace {

// The library throws nothing itself, so an exception means that its state is beyond trust. It
// must not unwind into the host's frames either.
template <class Body>
auto without_exceptions(Body body) noexcept {
    try {
        return body();
    } catch (const std::exception& exception) {
        gen_fprintf(stderr, "error: exception: %s\n", exception.what());
        std::abort();
    }
}

}  // namespace

PLATFORM_EXPORT int32_t initializeService(
    const char* service_name, int32_t* host_offset, uint32_t* host_pending, int32_t* host_capacity,
    char** host_data, ServiceCallback data_available, int32_t host_transport_id,
    int32_t** service_offset, uint32_t** service_pending, int32_t** service_capacity,
    char*** service_data, ServiceCallback* wake, uint32_t* service_transport_id,
    ServiceCallback host_function, int32_t host_argument, const char* library_path) {
    return without_exceptions([&] {
        if (!library_is_loaded()) {
            gen_error("_init not called in shared object.\n");
            return kNoService;
        }
        if (!service_name || !service_offset || !service_pending || !service_capacity ||
            !service_data || !wake || !service_transport_id) {
            return kNoService;
        }
        // Each of the host's threads gets its log buffer with its first record instead.
        gen_log_init_done = true;
        gen_init_service(library_path ? library_path : "", 0, kViewpathFast);

        const LinkEnd host{{host_offset, host_pending, host_capacity, host_data},
                           data_available,
                           host_transport_id};
        LinkEnd own;
        const int32_t id = ServiceHost::getOrCreate().initializeService(
            service_name, host, own, {host_function, host_argument});
        if (id == kNoService) return id;

        *service_offset = own.fields.offset;
        *service_pending = own.fields.pending;
        *service_capacity = own.fields.capacity;
        *service_data = own.fields.data;
        *wake = own.wake;
        *service_transport_id = static_cast<uint32_t>(own.transportId);
        return id;
    });
}

PLATFORM_EXPORT int32_t negotiate(int32_t service_id) {
    return without_exceptions([&] {
        const ServiceHost* host = ServiceHost::current();
        const Ref connection(host ? host->getConnection(service_id) : nullptr);
        if (!connection) return 0;
        connection->negotiate(nullptr, nullptr);
        return connection->isNegotiated() && !connection->getTransport()->isDead() ? 1 : 0;
    });
}

PLATFORM_EXPORT void driveIdle(int32_t service_id) {
    without_exceptions([&] { ServiceHost::driveIdle(service_id); });
}

PLATFORM_EXPORT void shutdownService(int32_t service_id) {
    without_exceptions([&] {
        ServiceHost* host = ServiceHost::current();
        if (!host) return;
        host->shutdownService(service_id);
        if (host->count() == 0) ServiceHost::destroy();
    });
}
