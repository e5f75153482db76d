// Guards that undo something on every way out of a scope.
#pragma once

#include <type_traits>
#include <utility>

// Runs an action when the scope ends, unless it was dismissed.
template <typename Action>
class [[nodiscard]] ScopeExit {
public:
    explicit ScopeExit(Action action) : action_(std::move(action)) {}
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;
    ~ScopeExit() {
        if (armed_) action_();
    }

    void dismiss() { armed_ = false; }

private:
    Action action_;
    bool armed_ = true;
};

// Gives a variable another value until the scope ends.
template <typename T>
class [[nodiscard]] ScopedValue {
public:
    ScopedValue(T& variable, std::type_identity_t<T> value)
        : variable_(variable), saved_(std::exchange(variable, std::move(value))) {}
    ScopedValue(const ScopedValue&) = delete;
    ScopedValue& operator=(const ScopedValue&) = delete;
    ~ScopedValue() { variable_ = std::move(saved_); }

private:
    T& variable_;
    T saved_;
};

// Keeps a flag set until the scope ends.
class [[nodiscard]] ScopedBool : ScopedValue<bool> {
public:
    explicit ScopedBool(bool& target) : ScopedValue(target, true) {}
};

// Keeps a counter raised by one until the scope ends.
template <typename T>
class [[nodiscard]] ScopedIncrement {
public:
    explicit ScopedIncrement(T& counter) : counter_(counter) { ++counter_; }
    ScopedIncrement(const ScopedIncrement&) = delete;
    ScopedIncrement& operator=(const ScopedIncrement&) = delete;
    ~ScopedIncrement() { --counter_; }

private:
    T& counter_;
};
