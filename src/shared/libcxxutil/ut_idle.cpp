#include "shared/libcxxutil/ut_idle.h"

#include <algorithm>
#include <string>

#include "shared/gen_clock.h"
#include "shared/gen_exit.h"
#include "shared/gen_switch.h"
#include "shared/genout.h"
#include "shared/libcxxutil/ut_qvxlog.h"

namespace {

using platform::kSocketException;
using platform::kSocketReadable;
using platform::kSocketWritable;

// A socket listener's slot holds the conditions that are ready, and this.
constexpr uint32_t kWindowAttached = 0x100;
constexpr uint32_t kSocketConditions = kSocketReadable | kSocketWritable | kSocketException;
// The one flag of the other two tables.
constexpr uint32_t kSignalled = 1;

constinit IdleNotifier* globalNotifier = nullptr;
constinit bool global_destroyed = false;

// Puts one of the three passes into the host log's call stack, unless it runs too often.
class PassTrace {
public:
    explicit PassTrace(const char* signature)
        : signature_(signature),
          record_(signature, (std::string("Stats__") + signature).c_str(), kWindowMs,
                  kCallsPerWindow) {}

    LogStackScope enter() { return LogStackScope(signature_, record_.shouldLog()); }

private:
    static constexpr uint32_t kWindowMs = 25;
    static constexpr uint32_t kCallsPerWindow = 100;

    const char* signature_ = nullptr;
    LogStatsRecord record_;
};

uint32_t now_tick() {
    return static_cast<uint32_t>(ut_tick_count());
}

uint32_t wanted_by(SocketListener& listener) {
    return (listener.wantsRead() ? kSocketReadable : 0) |
           (listener.wantsWrite() ? kSocketWritable : 0) |
           (listener.wantsException() ? kSocketException : 0);
}

bool objects_served_apart() {
    return GSwitch_IsOn(&gswitch::FixSocketActivityStarvation);
}

}  // namespace

IdleNotifier* IdleNotifier::getGlobalNotifier() {
    if (!globalNotifier && !global_destroyed) globalNotifier = new IdleNotifier(true);
    return globalNotifier;
}

void IdleNotifier::destroyGlobalNotifier() {
    delete globalNotifier;
    global_destroyed = true;
}

IdleNotifier::IdleNotifier(bool global) {
    GEN_ASSERT(!global || globalNotifier == 0);
}

IdleNotifier::~IdleNotifier() {
    if (this == globalNotifier) {
        globalNotifier = nullptr;
        global_destroyed = true;
    }
    if (createdWindow_ != platform::kNoWindow) platform::destroy_socket_window(createdWindow_);
}

void IdleNotifier::notifyIdle(bool nestedOnly) {
    static PassTrace trace("void IdleNotifier::notifyIdle(bool)");
    const LogStackScope scope = trace.enter();

    for (Idler* idler : std::vector(idlers_.begin(), idlers_.end())) {
        if (idlers_.contains(idler) && (!nestedOnly || idler->mayRunNested())) idler->idle(this);
    }
}

void IdleNotifier::addTimer(TimerListener* listener, uint32_t intervalMs) {
    listener->setNotifier(this);
    timers_.add(listener, intervalMs, now_tick());
}

bool IdleNotifier::resetTimer(TimerListener* listener, uint32_t intervalMs) {
    if (!removeTimer(listener)) return false;
    addTimer(listener, intervalMs);
    return true;
}

int32_t IdleNotifier::msUntilNextTimer(bool nestedOnly) const {
    return timers_.msUntilNext(now_tick(), nestedOnly);
}

void IdleNotifier::notifyTimers(bool nestedOnly) {
    static PassTrace trace("void IdleNotifier::notifyTimers(bool)");
    const LogStackScope scope = trace.enter();

    const uint32_t now = now_tick();
    std::vector<TimerQueue::Node> due;
    while (const auto node = timers_.popDue(now, nestedOnly)) due.push_back(*node);
    // All are armed again before any runs, so that a callback can remove any of them.
    for (TimerQueue::Node& node : due) {
        node.due = now + node.intervalMs;
        timers_.insertSorted(node, now);
    }
    for (const TimerQueue::Node& node : due) {
        if (timers_.contains(node)) node.listener->onTimer(now);
    }
}

void IdleNotifier::addSocketListener(SocketListener* listener) {
    const ListenerTable<SocketListener>::Pass pass(sockets_);
    sockets_.remove(listener);
    sockets_.append(listener);
}

bool IdleNotifier::hasPendingWork() {
    bool any = false;
    sockets_.forEach([&](size_t index, SocketListener& listener) {
        any = any || (sockets_[index].flags & kSocketConditions) || listener.hasPendingWork() ||
              listener.isDead();
    });
    return any;
}

bool IdleNotifier::anyPendingWork() {
    bool any = false;
    sockets_.forEach(
        [&](size_t, SocketListener& listener) { any = any || listener.hasPendingWork(); });
    return any;
}

void IdleNotifier::notifySocketActivity(int32_t timeoutMs, bool dispatch, bool nestedOnly) {
    static PassTrace trace("void IdleNotifier::notifySocketActivity(signed int, bool, bool)");
    const LogStackScope scope = trace.enter();

    if (dispatch) {
        if (dispatchSocketEvents()) return;
        if (objects_served_apart() && dispatchObjectEvents()) timeoutMs = 0;
    } else if (hasPendingWork()) {
        timeoutMs = 0;
    }
    // A wait without limit ends with the next timer too.
    if (const int32_t untilTimer = msUntilNextTimer(nestedOnly);
        untilTimer >= 0 && (timeoutMs < 0 || untilTimer < timeoutMs)) {
        timeoutMs = untilTimer;
    }
    if (!dispatch && timeoutMs < 1 && !waitWhenIdle_) return;

    const ListenerTable<SocketListener>::Pass pass(sockets_);
    ensureSocketWindow();
    const bool woken = waitForEvents(timeoutMs);
    dispatchDdeMessages(socketWindow_);
    for (const platform::Window window : std::vector(timerWindows_.begin(), timerWindows_.end())) {
        dispatchTimerMessages(window);
    }
    // The wait only says that something happened; this finds out what.
    const bool socketsReady = pollSockets();
    if (dispatch && (woken || socketsReady)) dispatchSocketEvents();
}

// If the system refuses, this pass does without and the next one asks again.
void IdleNotifier::ensureSocketWindow() {
    if (socketWindow_ != platform::kNoWindow) return;
    socketWindow_ = createdWindow_ = platform::create_socket_window();
}

IdleNotifier::SocketSurvey IdleNotifier::surveySockets() {
    SocketSurvey survey;
    sockets_.forEach([&](size_t index, SocketListener& listener) {
        const uint32_t wanted = wanted_by(listener);
        if (listener.hasPendingWork()) survey.anyReady = true;
        if (wanted == 0) return;
        if (listener.isSocketActive()) {
            survey.watches.push_back({listener.getSocket(), wanted});
            survey.slots.push_back(index);
        } else {
            sockets_[index].flags |= wanted;
            survey.anyReady = true;
        }
    });
    return survey;
}

// True when a listener is known to be ready.
bool IdleNotifier::waitForEvents(int32_t timeoutMs) {
    const SocketSurvey survey = surveySockets();
    std::vector<platform::Socket> toRestore;
    for (size_t i = 0; i < survey.slots.size(); ++i) {
        SocketListener* listener = sockets_[survey.slots[i]].listener;
        if (listener && listener->restoreBlockingAfterWait()) {
            toRestore.push_back(survey.watches[i].socket);
        }
    }

    const ListenerTable<ObjectListener>::Pass pass(objects_);
    std::vector<platform::WaitHandle> handles;
    std::vector<size_t> handleSlots;
    objects_.forEach([&](size_t index, ObjectListener& listener) {
        if (!listener.isActive()) return;
        handles.push_back(listener.getHandle());
        handleSlots.push_back(index);
    });

    const platform::WaitOutcome outcome = platform::wait_for_events(
        handles, survey.watches, socketWindow_, survey.anyReady ? 0 : timeoutMs);
    for (const platform::Socket socket : toRestore) {
        platform::post_socket_events({socket}, socketWindow_, platform::WindowMessage::SocketEvent);
        platform::set_socket_blocking(socket, true);
    }

    using Cause = platform::WaitOutcome::Cause;
    if (outcome.cause == Cause::Failed) {
        gen_fprintf(stderr, "Wait failed: %s\n", outcome.failure.c_str());
    } else if (outcome.cause == Cause::Object &&
               (outcome.handle_index + 1 < handles.size() ||
                GSwitch_IsOn(&gswitch::FixNotifySocketActivityObjectSignal))) {
        auto& slot = objects_[handleSlots[outcome.handle_index]];
        if (slot.listener) slot.flags |= kSignalled;
        return true;
    } else if ((outcome.cause == Cause::Object || outcome.cause == Cause::Message) && pump_) {
        pump_(socketWindow_);
    }
    return survey.anyReady;
}

bool IdleNotifier::pollSockets() {
    SocketSurvey survey = surveySockets();
    if (survey.watches.empty() ||
        platform::wait_for_sockets(survey.watches, std::chrono::microseconds(0)) < 1) {
        return survey.anyReady;
    }
    for (size_t i = 0; i < survey.slots.size(); ++i) {
        auto& slot = sockets_[survey.slots[i]];
        if (slot.listener) slot.flags |= survey.watches[i].ready;
    }
    return true;
}

// True when any callback ran.
bool IdleNotifier::dispatchSocketEvents() {
    bool called = false;
    sockets_.forEach([&](size_t index, SocketListener& listener) {
        // False once the listener has left the table, after which it may no longer exist.
        const auto callIf = [&](bool due, void (SocketListener::*callback)()) {
            if (!due) return true;
            called = true;
            (listener.*callback)();
            return sockets_[index].listener != nullptr;
        };
        if (callIf(sockets_.takeFlag(index, kSocketReadable), &SocketListener::onReadable) &&
            callIf(sockets_.takeFlag(index, kSocketException), &SocketListener::onException) &&
            callIf(sockets_.takeFlag(index, kSocketWritable), &SocketListener::onWritable) &&
            callIf(listener.hasPendingWork(), &SocketListener::handlePendingWork)) {
            callIf(listener.isDead(), &SocketListener::handleDead);
        }
    });
    if (!objects_served_apart() && dispatchObjectEvents()) called = true;
    return called;
}

bool IdleNotifier::dispatchObjectEvents() {
    bool called = false;
    objects_.forEach([&](size_t index, ObjectListener& listener) {
        if (!objects_.takeFlag(index, kSignalled)) return;
        called = true;
        listener.onSignaled(index);
    });
    alertables_.forEach([&](size_t index, AlertableListener& listener) {
        if (!(alertables_[index].flags & kSignalled) || !listener.confirmReady(index)) return;
        if (!alertables_.takeFlag(index, kSignalled)) return;
        called = true;
        listener.onReady(index);
    });
    return called;
}

uintptr_t IdleNotifier::lookupAlertable(uintptr_t lookupKey) {
    for (size_t index = 0; index < alertables_.size(); ++index) {
        AlertableListener* listener = alertables_[index].listener;
        if (listener && listener->getLookupKey() == lookupKey) return listener->getKey();
    }
    return 0;
}

void IdleNotifier::signalAlertable(uintptr_t key, uintptr_t argument) {
    alertables_.forEach([&](size_t index, AlertableListener& listener) {
        if (listener.getKey() != key) return;
        alertables_[index].flags |= kSignalled;
        listener.onSignal(argument);
    });
}

void IdleNotifier::waitForAlertable(AlertableListener* listener) {
    const ListenerTable<AlertableListener>::Pass pass(alertables_);
    const size_t awaited = alertables_.indexOf(listener);
    while (alertables_.holds(awaited) && !alertables_.takeFlag(awaited, kSignalled)) {
        platform::wait_alertably();
        alertables_.forEach([&](size_t index, AlertableListener& other) {
            if (index != awaited && alertables_.takeFlag(index, kSignalled)) other.onReady(index);
        });
    }
}

void IdleNotifier::waitForAlertableOnly(AlertableListener* listener) {
    const ListenerTable<AlertableListener>::Pass pass(alertables_);
    const size_t awaited = alertables_.indexOf(listener);
    while (alertables_.holds(awaited) && !alertables_.takeFlag(awaited, kSignalled)) {
        platform::wait_alertably();
    }
    if (alertables_.holds(awaited)) listener->onReady(awaited);
}

void IdleNotifier::pumpSocketMessages(platform::Window window) {
    platform::discard_window_messages(window, platform::WindowMessage::SocketEvent);
}

void IdleNotifier::dispatchDdeMessages(platform::Window window) {
    platform::dispatch_window_messages(window, platform::WindowMessage::DdeInitiate);
}

void IdleNotifier::dispatchTimerMessages(platform::Window window) {
    platform::dispatch_window_messages(window, platform::WindowMessage::Timer);
}

void IdleNotifier::attachSocketWindow(platform::Window window) {
    socketWindow_ = window;
    sockets_.forEach([&](size_t index, SocketListener& listener) {
        if (!listener.isSocketActive() || (sockets_[index].flags & kWindowAttached)) return;
        sockets_[index].flags |= kWindowAttached;
        if (const uint32_t wanted = wanted_by(listener) & ~kSocketException) {
            platform::post_socket_events({listener.getSocket(), wanted}, window,
                                         platform::WindowMessage::ForeignSocketEvent);
        }
    });
}
