/*
 * Decides whether a blocking wait may take another pass and, for event loops, carries out the
 * pass. The installed conditions are asked first; a handler with a limit then also checks a
 * process-wide deadline and the time since its own start(). The deadline lives in two file-level
 * variables shared by all handlers, while limits and conditions belong to one handler.
 */
#include "shared/libcxxutil/ut_retryhandler.h"

#include <algorithm>

#include "platform/clock.h"
#include "shared/gen_clock.h"
#include "shared/genout.h"
#include "shared/libcxxutil/ut_idle.h"
#include "shared/qvxlog.h"

namespace {

constexpr int64_t kMsPerSecond = 1000;

constinit uint32_t time_to_die_seconds = RetryHandler::kNoLimit;
constinit int64_t time_to_die_start = 0;

bool past_time_to_die() {
    return time_to_die_seconds != RetryHandler::kNoLimit &&
           ut_ticks_between(time_to_die_start, ut_tick_count()) >
               time_to_die_seconds * kMsPerSecond;
}

// Turns a time-out code into milliseconds: -1 gives 15000, 2 gives 30000, 1000250 gives 250, and 0
// or any other negative code gives 0.
uint32_t limit_for(int32_t code) {
    if (code == RetryHandler::kDefaultTimeout) return RetryHandler::kUnitMs;
    if (code > RetryHandler::kMillisecondCodes) return code - RetryHandler::kMillisecondCodes;
    return static_cast<uint32_t>(std::max(code, 0)) * RetryHandler::kUnitMs;
}

// The constant result lets retryOp() log the reason and refuse in one return statement.
bool give_up(const char* reason) {
    QVXLog_Message(kRetryLogCategory, reason);
    return false;
}

}  // namespace

RetryHandler::RetryHandler(int32_t timeoutCode) : limitMs_(limit_for(timeoutCode)) {}

RetryHandler::~RetryHandler() {
    // Owned conditions leave the list first, so the warning counts just those that a caller
    // installed and did not remove.
    for (const auto& condition : owned_) uninstallCondition(condition.get());
    if (!installed_.empty()) {
        gen_warning("Deleting RetryHandler, but it still has %d RetryConditions installed on it.\n",
                    static_cast<int>(installed_.size()));
    }
}

void RetryHandler::start() {
    if (limitMs_ != kNoLimit) startTick_ = static_cast<uint32_t>(ut_tick_count());
}

void RetryHandler::restart() {
    // The qualified call runs this class's start() even where a derived class overrides it.
    RetryHandler::start();
}

bool RetryHandler::retryOp() {
    // Stops at the first refusal, so later conditions are not asked. This comes before the limit
    // test because conditions bind handlers without a limit too.
    if (!std::ranges::all_of(installed_, &RetryCondition::mayRetry)) {
        return give_up("bool RetryHandler::retryOp(): Retry condition blocked further attempts");
    }
    if (limitMs_ == kNoLimit) return true;
    if (past_time_to_die()) {
        return give_up("bool RetryHandler::retryOp(): Time to die limit exceeded");
    }
    if (ut_ticks_between(startTick_, ut_tick_count()) < int64_t{limitMs_}) return true;
    return give_up("bool RetryHandler::retryOp(): Time limit exceeded");
}

bool RetryHandler::installCondition(RetryCondition* condition) {
    if (std::ranges::count(installed_, condition) > 0) {
        gen_warning("Attempting to install a RetryCondition that is already installed.\n");
        return false;
    }
    installed_.push_back(condition);
    return true;
}

bool RetryHandler::installOwnedCondition(RetryCondition* condition) {
    if (!installCondition(condition)) return false;
    // Reached by an owned condition that was uninstalled and comes back: uninstalling leaves it in
    // owned_, and a second unique_ptr to it would delete it twice.
    if (std::ranges::any_of(owned_, [&](const auto& owned) { return owned.get() == condition; })) {
        gen_warning(
            "Attempting to install a RetryCondition that is already installed into the owned "
            "list.\n");
        return false;
    }
    owned_.emplace_back(condition);
    return true;
}

bool RetryHandler::uninstallCondition(RetryCondition* condition) {
    return std::erase(installed_, condition) > 0;
}

// A further call replaces the deadline and counts afresh; kNoLimit lifts it.
void RetryHandler::setTimeToDie(uint32_t seconds) {
    time_to_die_seconds = seconds;
    time_to_die_start = ut_tick_count();
}

bool RetryHandler::isTimeToDie() {
    if (!past_time_to_die()) return false;
    QVXLog_Message(kRetryLogCategory,
                   "static bool RetryHandler::isTimeToDie(): Time limit expired");
    return true;
}

IdleNotifierRetryHandler::IdleNotifierRetryHandler(int32_t sleepMs, IdleNotifier* notifier)
    : sleepMs_(sleepMs) {
    addNotifier(notifier);
}

IdleNotifierRetryHandler::IdleNotifierRetryHandler(int32_t timeoutCode, int32_t sleepMs,
                                                   IdleNotifier* notifier)
    : RetryHandler(timeoutCode), sleepMs_(sleepMs) {
    addNotifier(notifier);
}

void IdleNotifierRetryHandler::addNotifier(IdleNotifier* notifier) {
    if (notifier) notifiers_.insert(notifier);
}

void IdleNotifierRetryHandler::waitOnce() {
    // With no event loop to run, a plain sleep is the whole pass.
    if (notifiers_.empty()) platform::sleep_for(std::chrono::milliseconds(std::max(sleepMs_, 0)));
    // A callback may change the set.
    for (IdleNotifier* notifier : std::vector(notifiers_.begin(), notifiers_.end())) {
        // The loop walks a copy, so a notifier that an earlier callback removed must be skipped
        // before it is touched. One added meanwhile waits for the next pass.
        if (!notifiers_.contains(notifier)) continue;
        notifier->notifyIdle(false);
        notifier->notifyTimers(true);
        notifier->notifySocketActivity(sleepMs_, true, true);
    }
}
