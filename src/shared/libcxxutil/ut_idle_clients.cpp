#include "shared/libcxxutil/ut_idle_clients.h"

#include "shared/gen_exit.h"
#include "shared/libcxxutil/ut_idle.h"

namespace {

IdleNotifier& global_notifier() {
    IdleNotifier* notifier = IdleNotifier::getGlobalNotifier();
    if (!notifier) gen_error_exit(kExitFatal, "Unable to get IdleNotifier in AlarmHandler.\n");
    return *notifier;
}

}  // namespace

AlarmHandler::AlarmHandler(uint32_t intervalMs) {
    global_notifier().addTimer(this, intervalMs);
}

AlarmHandler::~AlarmHandler() {
    if (!fired_) global_notifier().removeTimer(this);
}

void AlarmHandler::onTimer(uint32_t /*tick*/) {
    fired_ = true;
    global_notifier().removeTimer(this);
    onAlarm();
    delete this;
}

void AlarmHandler::reset() {
    if (fired_) return;
    IdleNotifier& notifier = global_notifier();
    notifier.resetTimer(this, static_cast<uint32_t>(notifier.getTimerInterval(this)));
}
