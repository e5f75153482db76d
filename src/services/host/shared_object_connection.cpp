#include "services/host/shared_object_connection.h"

#include <map>
#include <utility>

#include "shared/genout.h"
#include "shared/indgen/shared_library.h"

namespace {

constinit int32_t last_local_id = 0;
// Exists while it has an entry.
constinit std::map<int32_t, SharedObjectConnection*>* registry = nullptr;

template <class Function>
bool resolve(void* library, const char* name, const char* name_in_error, Function*& function) {
    function = reinterpret_cast<Function*>(qvx_get_shared_library_func_ptr(library, name));
    if (!function) gen_error("Failed to get pointer to %s function.\n", name_in_error);
    return function != nullptr;
}

}  // namespace

SharedObjectConnection::~SharedObjectConnection() {
    if (registry && registry->erase(localId_) > 0 && registry->empty()) {
        delete std::exchange(registry, nullptr);
    }
    if (remoteId_ == kNoService) return;
    shutdownService_(remoteId_);
    // The connection end may live on, and the service's side of the link is gone.
    connection_->discardDelayedMessages();
    transport_->disconnect();
}

bool SharedObjectConnection::connect(const char* libraryName, const char* serviceName,
                                     STPSpecClass* connection) {
    connection_ = Ref(connection);
    return loadLibrary(libraryName) && startService(serviceName) && negotiateWithService();
}

bool SharedObjectConnection::loadLibrary(const char* name) {
    if (!name) return false;
    for (const char* extension : {"", ".dll", ".so"}) {
        const std::string candidate = std::string(name) + extension;
        void* library = qvx_open_shared_library(candidate.c_str());
        if (!library) continue;
        libraryName_ = candidate;
        return resolve(library, "initializeService", "initialize", initializeService_) &&
               resolve(library, "shutdownService", "shutdownService", shutdownService_) &&
               resolve(library, "negotiate", "negotiate", negotiate_) &&
               resolve(library, "driveIdle", "driveIdle", driveIdle_);
    }
    return false;
}

bool SharedObjectConnection::startService(const char* serviceName) {
    transport_ = make_ref<STPTransport>();
    localId_ = ++last_local_id;
    const STPSharedFields own = transport_->exportSharedObjectFields();
    STPWakeFunction ownWake = nullptr;
    int32_t ownId = 0;
    if (!transport_->getWakeCallback(ownWake, ownId)) return false;

    STPSharedFields peer;
    STPWakeFunction peerWake = nullptr;
    uint32_t peerId = 0;
    remoteId_ =
        initializeService_(serviceName, own.offset, own.pending, own.capacity, own.data, ownWake,
                           ownId, &peer.offset, &peer.pending, &peer.capacity, &peer.data,
                           &peerWake, &peerId, &wakeByServiceId, localId_, libraryName_.c_str());
    if (!registry) registry = new std::map<int32_t, SharedObjectConnection*>;
    (*registry)[localId_] = this;

    if (remoteId_ == kNoService) {
        gen_error("Unable to get handle to shared object transport.\n");
        return false;
    }
    if (!transport_->linkSharedObject(peer, peerWake, static_cast<int32_t>(peerId))) {
        gen_error("Unable to initialize loopback pair.\n");
        return false;
    }
    return true;
}

// The own tables are queued first, so that the service's negotiate finds them without a wait.
bool SharedObjectConnection::negotiateWithService() {
    connection_->setTransport(transport_.get(), kHostRN, kServiceRN, 0);
    STPError error;
    connection_->sendNegotiate(false, nullptr, &error);
    if (!error.failed()) {
        if (negotiate_(remoteId_) == 0) return false;
        connection_->awaitTags(nullptr, &error);
    }
    if (error.failed()) gen_warning("failed to negotiate - %s\n", error.text);
    return !error.failed();
}

void SharedObjectConnection::wakeByServiceId(int32_t localId) noexcept {
    if (!registry || !registry->contains(localId)) return;
    const Ref transport(registry->at(localId)->getTransport());
    if (transport && transport->wantsRead()) transport->handleRead();
}
