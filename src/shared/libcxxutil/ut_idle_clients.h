// The interfaces through which the event loop serves its clients. The loop never deletes a
// client; a client takes itself out of the loop before it goes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/event_wait.h"
#include "platform/socket.h"
#include "shared/libcxxutil/ut_deleteable.h"

class IdleNotifier;

class SocketListener {
public:
    virtual ~SocketListener() = default;

    // False when there is no socket to ask: each pass then grants all the listener's wishes.
    virtual bool isSocketActive() = 0;
    virtual platform::Socket getSocket() = 0;
    virtual bool wantsRead() = 0;
    virtual bool wantsWrite() = 0;
    virtual bool wantsException() { return false; }
    // There is work that needs no waiting.
    virtual bool hasPendingWork() = 0;
    virtual bool isDead() = 0;
    // Waiting can leave a socket non-blocking; true makes it blocking again after each wait.
    virtual bool restoreBlockingAfterWait() { return false; }

    virtual void onReadable() = 0;
    virtual void onWritable() = 0;
    virtual void onException() {}
    virtual void handlePendingWork() = 0;
    virtual void handleDead() = 0;
};

// A timer keeps firing until it is removed, which onTimer itself may do.
class TimerListener {
public:
    virtual ~TimerListener() = default;

    virtual void onTimer(uint32_t tick) = 0;
    // Whether the timer may fire in a pass that runs inside some other wait.
    virtual bool mayRunNested() { return true; }

    void setNotifier(IdleNotifier* notifier) { notifier_ = notifier; }
    IdleNotifier* getNotifier() const { return notifier_; }

private:
    IdleNotifier* notifier_ = nullptr;
};

// A one-shot timer on the global loop. Create it with new: it deletes itself after onAlarm.
class AlarmHandler : public TimerListener {
public:
    explicit AlarmHandler(uint32_t intervalMs);
    ~AlarmHandler() override;

    void onTimer(uint32_t tick) override;
    bool mayRunNested() override { return false; }
    virtual void onAlarm() = 0;

    // Restarts the countdown.
    void reset();

private:
    bool fired_ = false;
};

class Idler {
public:
    virtual void idle(IdleNotifier* notifier) = 0;
    virtual bool mayRunNested() = 0;

protected:
    ~Idler() = default;
};

// Waits for an object of the system to become signalled.
class ObjectListener : public DeleteAble {
public:
    ObjectListener() = default;
    explicit ObjectListener(platform::WaitHandle handle) : handle_(handle) {}

    virtual bool isActive() = 0;
    virtual platform::WaitHandle getHandle() = 0;
    virtual void onSignaled(size_t index) = 0;

protected:
    platform::WaitHandle handle_ = platform::kNoWaitHandle;
};

// Is made ready by IdleNotifier::signalAlertable, typically from a completion routine.
class AlertableListener {
public:
    virtual ~AlertableListener() = default;

    virtual uintptr_t getKey() = 0;
    virtual void onReady(size_t index) = 0;
    virtual void onSignal(uintptr_t argument) = 0;
    // False leaves the listener ready for a later pass.
    virtual bool confirmReady(size_t index) = 0;
    virtual uintptr_t getLookupKey() = 0;
};
