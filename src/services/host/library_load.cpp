#include "services/host/library_load.h"

#include "platform/runtime_memory.h"
#include "services/host/router_hooks.h"
#include "services/host/service_factory.h"
#include "services/host/service_host.h"
#include "shared/indgensys/kept_text.h"
#include "shared/libcxxutil/ut_idle.h"
#include "shared/libcxxutil/ut_qvxlog.h"
#include "shared/libvp.h"
#include "shared/program_name.h"

namespace {

constinit bool loaded = false;

// The library's only dynamic initialiser. The statics that its constructor brings into being are
// complete before it is, and are therefore still there when its destructor runs.
struct LibraryLifetime {
    LibraryLifetime() {
        loaded = true;
        register_library_factories();
        initLogStats();
    }

    // Covers a host that unloads the library, or exits, with services still running. The host's
    // memory may be gone by now, and is not touched.
    ~LibraryLifetime() {
        loaded = false;
        ServiceHost::destroy();
        destroy_router_proxy();
        IdleNotifier::destroyGlobalNotifier();

        // Not gen_destruct, which writes to the host's log and stops the socket library.
        gen_clearroots();
        vp_teardown();
        KeptText::dropAll();
        gen_setprogname(nullptr);
        gen_setprogpath(nullptr);
        platform::release_runtime_memory();
    }
};

const LibraryLifetime lifetime;

}  // namespace

bool library_is_loaded() {
    return loaded;
}
