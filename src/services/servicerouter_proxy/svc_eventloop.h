// The main loop of a program that runs on its own: it serves the router connection and the
// program's services until the router lets go of the program.
//
// A loop owns none of the objects that are added to it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// One that is registered globally reaches the loops built afterwards, and must never go away.
class ExitCondition {
public:
    ExitCondition() = default;
    explicit ExitCondition(bool global);
    virtual ~ExitCondition() = default;

    virtual bool mayExit() = 0;
    // Overrules every refusal.
    virtual bool mustExitNow() = 0;

    void registerGlobal();

private:
    friend class Svc_EventLoop;
    static inline constinit std::vector<ExitCondition*>* _globalConditions = nullptr;
};

// Runs in every iteration; if registered globally, in those of every loop. It may be destroyed at
// any time, and does not run afterwards.
class LoopAction {
public:
    LoopAction() = default;
    explicit LoopAction(bool registered);
    LoopAction(const LoopAction&) = delete;
    LoopAction& operator=(const LoopAction&) = delete;
    virtual ~LoopAction();

    virtual void perform() = 0;

    void registerGlobal();
    void unregisterGlobal();

private:
    friend class Svc_EventLoop;
    using List = std::vector<std::weak_ptr<LoopAction>>;

    static void performAll(List actions);

    // Exists while it has an entry.
    static inline constinit List* _globalActions = nullptr;

    bool _registered = false;
    // Owns nothing: it lets the lists see that the action is gone.
    std::shared_ptr<LoopAction> self_{this, [](LoopAction*) {}};
};

// How long an iteration may wait for its sockets.
class SleepTime {
public:
    SleepTime() = default;
    explicit SleepTime(bool global);
    virtual ~SleepTime();

    virtual int32_t milliseconds() = 0;

    static void setGlobal(SleepTime* provider) { _globalSleepTime = provider; }

private:
    friend class Svc_EventLoop;
    static inline constinit SleepTime* _globalSleepTime = nullptr;
};

class FinalAction {
public:
    virtual ~FinalAction() = default;
    virtual void perform() = 0;
};

// Says when a program that wants to end should ask the router, or ask it again.
class DisconnectSchedule {
public:
    static constexpr int32_t kRepeatMs = 30000;

    bool isDue(int64_t tick) const;
    void asked(int64_t tick) { askedAt_ = tick; }
    void reset() { askedAt_.reset(); }

private:
    std::optional<int64_t> askedAt_;
};

class Svc_EventLoop {
public:
    using ExitCallback = bool (*)();
    using Callback = void (*)();
    using SleepTimeCallback = int32_t (*)(Svc_EventLoop* loop);

    Svc_EventLoop();
    Svc_EventLoop(const Svc_EventLoop&) = delete;
    Svc_EventLoop& operator=(const Svc_EventLoop&) = delete;
    // Runs the final actions, and then the final callbacks.
    virtual ~Svc_EventLoop();

    // Iterates for as long as there is a global proxy and it is usable. While shouldExit holds,
    // the router is asked to disconnect the program.
    virtual bool run();
    // True when nothing refuses, and so for a loop without conditions.
    virtual bool shouldExit();
    // What an action or callback adds or removes takes effect with the next iteration.
    virtual bool iterate();
    // From the loop's provider, its callback or the global provider, in this order.
    virtual int32_t getSleepTime();

    bool addExitCondition(ExitCondition* condition);
    bool addExitCallback(ExitCallback callback);
    bool addFinalAction(FinalAction* action);
    bool addFinalCallback(Callback callback);
    bool addLoopAction(LoopAction* action);
    bool addLoopCallback(Callback callback);

    // These remove the first such entry; false when there is none.
    bool removeExitCondition(ExitCondition* condition);
    bool removeExitCallback(ExitCallback callback);
    bool removeLoopAction(LoopAction* action);
    bool removeLoopCallback(Callback callback);

    bool setSleepTime(SleepTime* provider);
    bool setSleepTimeCallback(SleepTimeCallback callback);

private:
    std::vector<ExitCondition*> _exitConditions;
    std::vector<ExitCallback> _exitCallbacks;
    std::vector<FinalAction*> _finalActions;
    std::vector<Callback> _finalCallbacks;
    LoopAction::List _loopActions;
    std::vector<Callback> _loopCallbacks;
    SleepTime* _sleepTime = nullptr;
    SleepTimeCallback _sleepTimeCallback = nullptr;
};
