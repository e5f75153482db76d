// The event loop: idle callbacks, timers, sockets, waitable objects and window messages, all on
// one thread. It has no loop of its own; its user runs one pass at a time.
//
// A callback may add and remove clients, and may run a further pass. Such a nested pass is asked
// for with `nestedOnly`, and leaves out the idlers and timers that may not run nested.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

#include "platform/event_wait.h"
#include "shared/libcxxutil/ut_deleteable.h"
#include "shared/libcxxutil/ut_idle_clients.h"
#include "shared/libcxxutil/ut_idle_table.h"
#include "shared/libcxxutil/ut_timer_queue.h"

class IdleNotifier : public DeleteAble {
public:
    using MessagePump = void (*)(platform::Window window);

    // Built on first use; null once it has been destroyed.
    static IdleNotifier* getGlobalNotifier();
    static void destroyGlobalNotifier();

    explicit IdleNotifier(bool global);
    IdleNotifier(const IdleNotifier&) = delete;
    IdleNotifier& operator=(const IdleNotifier&) = delete;
    ~IdleNotifier() override;

    void notifyIdle(bool nestedOnly);
    void notifyTimers(bool nestedOnly);
    // Waits for at most the time-out (negative: no limit), or until a timer is due. Without
    // `dispatch`, what becomes ready is only noted for a later pass.
    void notifySocketActivity(int32_t timeoutMs, bool dispatch, bool nestedOnly);

    void addIdler(Idler* idler) { idlers_.insert(idler); }
    void removeIdler(Idler* idler) { idlers_.erase(idler); }

    void addTimer(TimerListener* listener, uint32_t intervalMs);
    bool removeTimer(TimerListener* listener) { return timers_.remove(listener); }
    // -1 when the listener has no timer.
    int32_t getTimerInterval(TimerListener* listener) const { return timers_.intervalOf(listener); }
    // False, and nothing is added, when the listener has no timer.
    bool resetTimer(TimerListener* listener, uint32_t intervalMs);
    // 0 when a timer is overdue, -1 when there is none.
    int32_t msUntilNextTimer(bool nestedOnly) const;

    void addSocketListener(SocketListener* listener);
    void removeSocketListener(SocketListener* listener) { sockets_.remove(listener); }
    // A pass would call some socket listener without waiting.
    bool hasPendingWork();
    // Some socket listener says that it has work.
    bool anyPendingWork();
    // Idlers, socket listeners and timers together.
    size_t pendingCount() const { return idlers_.size() + sockets_.size() + timers_.count(); }

    void addObjectListener(ObjectListener* listener) { objects_.append(listener); }
    bool removeObjectListener(ObjectListener* listener) { return objects_.remove(listener); }

    void addAlertableListener(AlertableListener* listener) { alertables_.append(listener); }
    bool removeAlertableListener(AlertableListener* listener) {
        return alertables_.remove(listener);
    }
    // The key of the first listener with that lookup key, or 0.
    uintptr_t lookupAlertable(uintptr_t lookupKey);
    void signalAlertable(uintptr_t key, uintptr_t argument);
    // Runs the other listeners that become ready meanwhile, but not this one.
    void waitForAlertable(AlertableListener* listener);
    // Runs this listener and no other.
    void waitForAlertableOnly(AlertableListener* listener);

    // Called with the socket window, or kNoWindow, when a message has ended the wait; may be null.
    void setMessagePump(MessagePump pump) { pump_ = pump; }
    static void pumpSocketMessages(platform::Window window);
    static void dispatchDdeMessages(platform::Window window);
    static void dispatchTimerMessages(platform::Window window);
    // Windows whose timer messages are dispatched after every wait.
    void addTimerWindow(platform::Window window) { timerWindows_.insert(window); }
    void removeTimerWindow(platform::Window window) { timerWindows_.erase(window); }
    // Has socket events posted to a window of the caller's, for its own message loop.
    void attachSocketWindow(platform::Window window);

    // Makes even a pass without dispatch and without time-out look at the system.
    void setWaitWhenIdle(bool on) { waitWhenIdle_ = on; }
    bool getWaitWhenIdle() const { return waitWhenIdle_; }

private:
    // The listeners' sockets as they are to be waited for, and whose they are.
    struct SocketSurvey {
        std::vector<platform::SocketWatch> watches;
        std::vector<size_t> slots;
        bool anyReady = false;
    };

    void ensureSocketWindow();
    SocketSurvey surveySockets();
    bool waitForEvents(int32_t timeoutMs);
    bool pollSockets();
    bool dispatchSocketEvents();
    bool dispatchObjectEvents();

    std::set<Idler*> idlers_;
    TimerQueue timers_;
    ListenerTable<SocketListener> sockets_;
    ListenerTable<ObjectListener> objects_;
    ListenerTable<AlertableListener> alertables_;

    bool waitWhenIdle_ = false;
    platform::Window socketWindow_ = platform::kNoWindow;
    platform::Window createdWindow_ = platform::kNoWindow;
    MessagePump pump_ = &pumpSocketMessages;
    std::set<platform::Window> timerWindows_;
};
