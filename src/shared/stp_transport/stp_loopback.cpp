// The loopback link. A write buffer grows at its owner's hands and is emptied at the peer's, who
// takes all that is pending at once and sets the offset and the count to 0.
#include "shared/stp_transport/stp_transport.h"

#include <algorithm>
#include <atomic>

bool STPTransport::linkSharedObject(const STPSharedFields& peer, STPWakeFunction callback,
                                    int32_t peerId) {
    if (!peer.offset || !peer.pending || !peer.data) return false;
    peer_ = peer;
    peerCallback_ = callback;
    peerId_ = peerId;
    loopback_ = true;
    connected_ = true;
    return true;
}

bool STPTransport::getWakeCallback(STPWakeFunction& function, int32_t& id) const {
    const bool registered = findById(id_) == this;
    function = registered ? &wakeById : nullptr;
    id = registered ? id_ : 0;
    return registered;
}

void STPTransport::wakeById(int32_t id) noexcept {
    if (const Ref transport{findById(id)}) transport->handleRead();
}

bool STPTransport::linkLoopback(STPTransport* first, STPTransport* second) {
    return first && second &&
           first->linkSharedObject(second->exportSharedObjectFields(), nullptr, 0) &&
           second->linkSharedObject(first->exportSharedObjectFields(), nullptr, 0);
}

void STPTransport::createLoopbackPair(Ref<STPTransport>& first, Ref<STPTransport>& second) {
    first = make_ref<STPTransport>();
    second = make_ref<STPTransport>();
    linkLoopback(first.get(), second.get());
}

// The count is read first and cleared last, so that a peer may answer a wait from another thread.
uint32_t STPTransport::peerPending() const {
    return std::atomic_ref(*peer_.pending).load(std::memory_order_acquire);
}

bool STPTransport::pullFromPeer() {
    const uint32_t pending = peerPending();
    if (pending == 0) return true;
    if (!reserveInput(pending)) return false;

    std::copy_n(*peer_.data + *peer_.offset, pending, input_.end());
    commitInput(pending);
    *peer_.offset = 0;
    std::atomic_ref(*peer_.pending).store(0, std::memory_order_release);
    return true;
}
