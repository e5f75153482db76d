#include "platform/thread_state.h"

#include <pthread.h>
#include <chrono>

namespace platform {

uint32_t last_error() {
    return static_cast<uint32_t>(errno);
}

void set_last_error(uint32_t code) {
    errno = static_cast<int>(code);
}

void* thread_slot_value(uint32_t index) {
    return pthread_getspecific(index);
}

uint64_t time_stamp_counter() {
#ifdef __x86_64__
    return __builtin_ia32_rdtsc();
#else
    return std::chrono::steady_clock::now().time_since_epoch().count();
#endif
}

}  // namespace platform
