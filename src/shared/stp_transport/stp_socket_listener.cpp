#include "shared/stp_transport/stp_socket_listener.h"

#include "shared/libcxxutil/ut_idle.h"

STPSocketListener::STPSocketListener(STPTransport* transport) : transport_(transport) {
    if (IdleNotifier* loop = IdleNotifier::getGlobalNotifier()) loop->addSocketListener(this);
}

void STPSocketListener::leaveLoop() {
    if (IdleNotifier* loop = IdleNotifier::getGlobalNotifier()) loop->removeSocketListener(this);
}
