#include "services/servicerouter_proxy/svc_eventloop.h"

#include <utility>

#include "services/servicerouter_proxy/remove_first.h"
#include "services/servicerouter_proxy/servicerouter_proxy.h"
#include "shared/gen_clock.h"
#include "shared/libcxxutil/ut_idle.h"

namespace {

constexpr int32_t kDefaultSleepMs = 1000;

// Null once the action has been destroyed.
LoopAction* action_of(const std::weak_ptr<LoopAction>& entry) {
    return entry.lock().get();
}

// Asked anew each time, since any callback may destroy the proxy.
ServiceRouter_Proxy* usable_proxy() {
    ServiceRouter_Proxy* proxy = ServiceRouter_Proxy::getGlobalProxy();
    return proxy && proxy->isUsable() ? proxy : nullptr;
}

}  // namespace

ExitCondition::ExitCondition(bool global) {
    if (global) registerGlobal();
}

void ExitCondition::registerGlobal() {
    if (!_globalConditions) _globalConditions = new std::vector<ExitCondition*>;
    _globalConditions->push_back(this);
}

LoopAction::LoopAction(bool registered) {
    if (registered) registerGlobal();
}

LoopAction::~LoopAction() {
    if (_registered) unregisterGlobal();
}

void LoopAction::registerGlobal() {
    if (!_globalActions) _globalActions = new List;
    _globalActions->emplace_back(self_);
    _registered = true;
}

void LoopAction::unregisterGlobal() {
    _registered = false;
    if (!_globalActions) return;
    std::erase_if(*_globalActions, [this](const auto& entry) { return action_of(entry) == this; });
    if (_globalActions->empty()) delete std::exchange(_globalActions, nullptr);
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): an action may change the list.
void LoopAction::performAll(List actions) {
    for (const auto& entry : actions) {
        if (LoopAction* action = action_of(entry)) action->perform();
    }
}

SleepTime::SleepTime(bool global) {
    if (global) setGlobal(this);
}

SleepTime::~SleepTime() {
    if (_globalSleepTime == this) setGlobal(nullptr);
}

bool DisconnectSchedule::isDue(int64_t tick) const {
    return !askedAt_ || ut_ticks_between(*askedAt_, tick) > kRepeatMs;
}

Svc_EventLoop::Svc_EventLoop() {
    if (ExitCondition::_globalConditions) _exitConditions = *ExitCondition::_globalConditions;
}

Svc_EventLoop::~Svc_EventLoop() {
    for (FinalAction* action : std::vector(_finalActions)) action->perform();
    for (const Callback callback : std::vector(_finalCallbacks)) callback();
}

bool Svc_EventLoop::run() {
    DisconnectSchedule schedule;
    while (usable_proxy()) {
        iterate();
        if (!shouldExit()) {
            schedule.reset();
        } else if (schedule.isDue(ut_tick_count())) {
            if (auto* proxy = ServiceRouter_Proxy::getGlobalProxy()) {
                proxy->requestDisconnect(nullptr);
            }
            schedule.asked(ut_tick_count());
        }
    }
    return true;
}

bool Svc_EventLoop::shouldExit() {
    bool refused = false;
    for (ExitCondition* condition : std::vector(_exitConditions)) {
        if (condition->mustExitNow()) return true;
        if (!condition->mayExit()) refused = true;
    }
    return !refused && std::ranges::all_of(std::vector(_exitCallbacks),
                                           [](ExitCallback agrees) { return agrees(); });
}

bool Svc_EventLoop::iterate() {
    std::erase_if(_loopActions, [](const auto& entry) { return entry.expired(); });
    LoopAction::performAll(_loopActions);
    for (const Callback callback : std::vector(_loopCallbacks)) callback();
    if (LoopAction::_globalActions) LoopAction::performAll(*LoopAction::_globalActions);

    if (IdleNotifier* notifier = IdleNotifier::getGlobalNotifier()) {
        notifier->notifyIdle(false);
        notifier->notifyTimers(false);
        // This loop runs every timer, so every timer may end its wait.
        notifier->notifySocketActivity(getSleepTime(), true, false);
    }
    return true;
}

int32_t Svc_EventLoop::getSleepTime() {
    if (_sleepTime) return _sleepTime->milliseconds();
    if (_sleepTimeCallback) return _sleepTimeCallback(this);
    if (SleepTime::_globalSleepTime) return SleepTime::_globalSleepTime->milliseconds();
    return kDefaultSleepMs;
}

bool Svc_EventLoop::addExitCondition(ExitCondition* condition) {
    _exitConditions.push_back(condition);
    return true;
}

bool Svc_EventLoop::addExitCallback(ExitCallback callback) {
    _exitCallbacks.push_back(callback);
    return true;
}

bool Svc_EventLoop::addFinalAction(FinalAction* action) {
    _finalActions.push_back(action);
    return true;
}

bool Svc_EventLoop::addFinalCallback(Callback callback) {
    _finalCallbacks.push_back(callback);
    return true;
}

bool Svc_EventLoop::addLoopAction(LoopAction* action) {
    _loopActions.emplace_back(action->self_);
    return true;
}

bool Svc_EventLoop::addLoopCallback(Callback callback) {
    _loopCallbacks.push_back(callback);
    return true;
}

bool Svc_EventLoop::removeExitCondition(ExitCondition* condition) {
    return remove_first(_exitConditions, condition);
}

bool Svc_EventLoop::removeExitCallback(ExitCallback callback) {
    return remove_first(_exitCallbacks, callback);
}

bool Svc_EventLoop::removeLoopAction(LoopAction* action) {
    return remove_first(_loopActions, action, action_of);
}

bool Svc_EventLoop::removeLoopCallback(Callback callback) {
    return remove_first(_loopCallbacks, callback);
}

bool Svc_EventLoop::setSleepTime(SleepTime* provider) {
    _sleepTime = provider;
    return true;
}

bool Svc_EventLoop::setSleepTimeCallback(SleepTimeCallback callback) {
    _sleepTimeCallback = callback;
    return true;
}
