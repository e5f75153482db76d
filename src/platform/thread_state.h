// What the system and the processor keep for the calling thread.
#pragma once

#include <cerrno>
#include <cstdint>

namespace platform {

// The code of the last failed system call. Where the system has none apart from errno, it is errno.
uint32_t last_error();
void set_last_error(uint32_t code);

// Puts errno and the last error back as they were, for code that must not disturb its caller.
class PreservedErrors {
public:
    PreservedErrors() = default;
    PreservedErrors(const PreservedErrors&) = delete;
    PreservedErrors& operator=(const PreservedErrors&) = delete;
    ~PreservedErrors() {
        errno = error_number_;
        set_last_error(last_error_);
    }

private:
    uint32_t last_error_ = last_error();
    int error_number_ = errno;
};

// The value in a thread-local slot that the host allocated: a TLS index or a pthread key.
void* thread_slot_value(uint32_t index);

uint64_t time_stamp_counter();

}  // namespace platform
