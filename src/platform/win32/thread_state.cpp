#include "platform/thread_state.h"

#include <windows.h>

namespace platform {

uint32_t last_error() {
    return GetLastError();
}

void set_last_error(uint32_t code) {
    SetLastError(code);
}

void* thread_slot_value(uint32_t index) {
    return TlsGetValue(index);
}

uint64_t time_stamp_counter() {
    return __builtin_ia32_rdtsc();
}

}  // namespace platform
