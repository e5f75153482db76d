// The little that the test host needs from the operating system.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace test::os {

// Throws std::runtime_error with the system's reason.
void* load_library(const std::string& path);
void* find_symbol(void* library, const char* name);
void unload_library(void* library);

// Runs `work` on a thread of its own after a delay. The destructor waits for it.
class DelayedWork {
public:
    DelayedWork(uint32_t delay_ms, std::function<void()> work);
    ~DelayedWork();

private:
    struct Thread;
    std::unique_ptr<Thread> thread_;
};

// A thread-local slot of the system's, as a host keeps its per-thread log buffer in.
class ThreadSlot {
public:
    ThreadSlot();
    ~ThreadSlot();
    ThreadSlot(const ThreadSlot&) = delete;
    ThreadSlot& operator=(const ThreadSlot&) = delete;

    const uint32_t& index() const { return index_; }
    // For the calling thread.
    void set(void* value) const;

private:
    uint32_t index_ = 0;
};

}  // namespace test::os
