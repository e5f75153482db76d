// Conversions between the library's 32-bit handles and the system's.
#pragma once

#include <windows.h>

#include "platform/handle.h"

namespace platform {

inline HANDLE native_handle(Handle handle) {
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(handle));
}

inline Handle library_handle(HANDLE handle) {
    return static_cast<Handle>(reinterpret_cast<intptr_t>(handle));
}

}  // namespace platform
