// The operating system's own name for an open file or pipe end.
#pragma once

#include <cstdint>

namespace platform {

// A descriptor on Linux. On Windows the low half of a HANDLE, which is all that the system uses.
using Handle = int32_t;

inline constexpr Handle kNoHandle = -1;

}  // namespace platform
