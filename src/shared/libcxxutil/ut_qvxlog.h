// Keeps functions that run very often from flooding the host log, and reports how often they run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shared/libcxxutil/ut_idle_clients.h"

// A scope of the host log's call stack, for as long as the guard lives.
class LogStackScope {
public:
    explicit LogStackScope(const char* label, bool enabled = true);
    LogStackScope(const LogStackScope&) = delete;
    LogStackScope& operator=(const LogStackScope&) = delete;
    ~LogStackScope();

private:
    bool active_ = false;
};

// The call statistics of one function.
class LogStatsRecord {
public:
    LogStatsRecord(const char* functionName, const char* statisticsName, uint32_t windowMs,
                   uint32_t callsPerWindow);
    LogStatsRecord(const LogStatsRecord&) = delete;
    LogStatsRecord& operator=(const LogStatsRecord&) = delete;
    ~LogStatsRecord();

    // Counts a call. False from when the calls outrun the window until they have slowed down.
    bool shouldLog();
    // Writes the number of calls counted to the host log and starts counting anew.
    void report();

    uint64_t totalCalls() const { return totalCalls_; }

private:
    bool windowIsOpen(uint64_t now) const { return now - windowStart_ <= windowMs_; }
    void restartWindow(uint64_t now);
    void disableIfFlooding();
    void enableIfCalm();

    uint32_t windowMs_ = 0;
    uint32_t callsPerWindow_ = 0;
    std::string functionName_;
    std::string statisticsName_;
    bool enabled_ = true;
    uint64_t windowStart_ = 0;
    uint64_t callsCounted_ = 0;
    uint64_t callsBlocked_ = 0;
    uint64_t totalCalls_ = 0;
    uint64_t eventNumber_ = 0;
};

// Reports every record once a second, while the global event loop is being run.
class QVXLogStatsTimerListener : public TimerListener {
public:
    QVXLogStatsTimerListener();
    ~QVXLogStatsTimerListener() override;

    void onTimer(uint32_t tick) override;

    void addRecord(LogStatsRecord* record) { records_.push_back(record); }
    void removeRecord(LogStatsRecord* record) { std::erase(records_, record); }

private:
    std::vector<LogStatsRecord*> records_;
};

// The process-wide listener, built by the first call.
QVXLogStatsTimerListener& initLogStats();
