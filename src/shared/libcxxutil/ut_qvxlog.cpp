/*
 * Throttles functions that log too often and reports their call counts on a timer. Each
 * LogStatsRecord is registered with one shared listener for as long as it lives. shouldLog()
 * counts a call, switches the record off when callsPerWindow_ calls arrive inside an open window,
 * and switches it on again once a window has run out with fewer. report() clears the same counter
 * that the throttle reads.
 */
#include "shared/libcxxutil/ut_qvxlog.h"

#include "shared/gen_clock.h"
#include "shared/gen_switch.h"
#include "shared/libcxxutil/ut_idle.h"
#include "shared/qvxlog.h"

namespace {

constexpr uint32_t kReportIntervalMs = 1000;
constexpr char kCategory[] = "LogSpam";

constinit uint64_t last_event_number = 0;

}  // namespace

// active_ keeps the decision made here, so the destructor ends just what was begun, even if
// qvxlog_enabled changes in between.
LogStackScope::LogStackScope(const char* label, bool enabled) : active_(enabled && qvxlog_enabled) {
    if (active_) QVXLog_ScopeBegin(&qvxlog_stack_scope, label);
}

LogStackScope::~LogStackScope() {
    if (active_) QVXLog_ScopeEnd(&qvxlog_stack_scope);
}

LogStatsRecord::LogStatsRecord(const char* functionName, const char* statisticsName,
                               uint32_t windowMs, uint32_t callsPerWindow)
    : windowMs_(windowMs),
      callsPerWindow_(callsPerWindow),
      functionName_(functionName),
      statisticsName_(statisticsName) {
    initLogStats().addRecord(this);
}

LogStatsRecord::~LogStatsRecord() {
    initLogStats().removeRecord(this);
}

bool LogStatsRecord::shouldLog() {
    ++totalCalls_;
    ++callsCounted_;
    if (!enabled_) {
        enableIfCalm();
    } else if (callsCounted_ >= callsPerWindow_) {
        disableIfFlooding();
    }
    if (!enabled_) ++callsBlocked_;
    return enabled_;
}

void LogStatsRecord::restartWindow(uint64_t now) {
    windowStart_ = now;
    callsCounted_ = 0;
}

// With 100 calls per 1000 ms, a 100th call 400 ms into the window disables logging and is itself
// blocked; 1500 ms into it, the call only opens a new window.
void LogStatsRecord::disableIfFlooding() {
    const auto now = static_cast<uint64_t>(ut_time_ms());
    if (windowIsOpen(now)) {
        enabled_ = false;
        eventNumber_ = ++last_event_number;
        QVXLog_Printf(kCategory, "%I64u: %s, logging disabled", eventNumber_,
                      functionName_.c_str());
    }
    restartWindow(now);
}

void LogStatsRecord::enableIfCalm() {
    const auto now = static_cast<uint64_t>(ut_time_ms());
    if (windowIsOpen(now)) return;
    // Still too many calls while blocked, so another whole window has to pass.
    if (callsCounted_ >= callsPerWindow_) {
        restartWindow(now);
        return;
    }
    enabled_ = true;
    // Repeats the number of the disabling message, which pairs the two. callsBlocked_ is a running
    // total over the record's life.
    QVXLog_Printf(kCategory, "%I64u: %s, logging enabled, %I64u calls blocked", eventNumber_,
                  functionName_.c_str(), callsBlocked_);
}

void LogStatsRecord::report() {
    QVXLog_U64Type12(statisticsName_.c_str(), callsCounted_);
    callsCounted_ = 0;
}

QVXLogStatsTimerListener::QVXLogStatsTimerListener() {
    if (!GSwitch_IsOn(&gswitch::ReportQVXLogStats)) return;
    if (IdleNotifier* notifier = IdleNotifier::getGlobalNotifier()) {
        notifier->addTimer(this, kReportIntervalMs);
    }
}

QVXLogStatsTimerListener::~QVXLogStatsTimerListener() {
    if (!getNotifier()) return;
    if (IdleNotifier* notifier = IdleNotifier::getGlobalNotifier()) notifier->removeTimer(this);
}

void QVXLogStatsTimerListener::onTimer(uint32_t /*tick*/) {
    for (LogStatsRecord* record : records_) record->report();
}

QVXLogStatsTimerListener& initLogStats() {
    // Built inside the first record's constructor, so it outlives records with static storage,
    // whose destructors still call removeRecord().
    static QVXLogStatsTimerListener listener;
    return listener;
}
