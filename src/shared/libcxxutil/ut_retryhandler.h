// Control of blocking wait loops: how one pass waits, and whether another may follow.
//
// Every user runs the same loop: start(); then waitOnce(), its own test for the goal, and
// retryOp(), until the goal is reached or retryOp() says no; then finish().
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

class IdleNotifier;

// The host-log category under which handlers say why they gave up.
inline constexpr char kRetryLogCategory[] = "retryOp";

class RetryCondition {
public:
    virtual ~RetryCondition() = default;
    // False forbids further passes.
    virtual bool mayRetry() = 0;
};

class RetryHandler {
public:
    static constexpr uint32_t kNoLimit = 0xFFFFFFFF;
    static constexpr uint32_t kUnitMs = 15000;
    // A time-out code is kDefaultTimeout (one unit), a number of units up to kMillisecondCodes,
    // or kMillisecondCodes plus a number of milliseconds. Any other code allows no second pass.
    static constexpr int32_t kDefaultTimeout = -1;
    static constexpr int32_t kMillisecondCodes = 1000000;

    RetryHandler() = default;
    explicit RetryHandler(int32_t timeoutCode);
    RetryHandler(const RetryHandler&) = delete;
    RetryHandler& operator=(const RetryHandler&) = delete;
    virtual ~RetryHandler();

    virtual void start();
    virtual bool retryOp();
    virtual void finish() {}
    virtual void restart();
    virtual void waitOnce() = 0;
    virtual bool unusedQuery() { return false; }

    // False, with a warning, for a condition that is installed already.
    bool installCondition(RetryCondition* condition);
    // On success the handler deletes the condition when it is destroyed itself.
    bool installOwnedCondition(RetryCondition* condition);
    bool uninstallCondition(RetryCondition* condition);

    void setTimeout(uint32_t milliseconds) { limitMs_ = milliseconds; }
    uint32_t getTimeout() const { return limitMs_; }

    // A process-wide deadline, counted from now, for every handler that has a time limit.
    static void setTimeToDie(uint32_t seconds);
    static bool isTimeToDie();

private:
    uint32_t limitMs_ = kNoLimit;
    uint32_t startTick_ = kNoLimit;
    std::vector<RetryCondition*> installed_;
    std::vector<std::unique_ptr<RetryCondition>> owned_;
};

// The start and finish of one wait under a retry handler, if there is one.
class RetryLoop {
public:
    explicit RetryLoop(RetryHandler* retry, RetryCondition* condition = nullptr)
        : retry_(retry), condition_(condition) {
        if (!retry_) return;
        if (condition_) retry_->installCondition(condition_);
        retry_->start();
    }
    RetryLoop(const RetryLoop&) = delete;
    RetryLoop& operator=(const RetryLoop&) = delete;
    ~RetryLoop() {
        if (!retry_) return;
        retry_->finish();
        if (condition_) retry_->uninstallCondition(condition_);
    }

    bool mayGoOn() const { return !retry_ || retry_->retryOp(); }

private:
    RetryHandler* retry_ = nullptr;
    RetryCondition* condition_ = nullptr;
};

// Waits by running one nested pass of each of its event loops, which it does not own.
class IdleNotifierRetryHandler : public RetryHandler {
public:
    IdleNotifierRetryHandler(int32_t sleepMs, IdleNotifier* notifier);
    IdleNotifierRetryHandler(int32_t timeoutCode, int32_t sleepMs, IdleNotifier* notifier);

    void waitOnce() override;

    void setSleepTime(int32_t milliseconds) { sleepMs_ = milliseconds; }
    void addNotifier(IdleNotifier* notifier);
    bool removeNotifier(IdleNotifier* notifier) { return notifiers_.erase(notifier) != 0; }

private:
    int32_t sleepMs_ = 0;
    std::set<IdleNotifier*> notifiers_;
};
