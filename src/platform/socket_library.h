// Windows wants its socket library started before use, and stopped as often as it was started.
#pragma once

#include <cstdint>

namespace platform {

inline constexpr uint16_t kSockets1_0 = 0x0001;
inline constexpr uint16_t kSockets1_1 = 0x0101;

bool start_sockets(uint16_t version);
void stop_sockets();

}  // namespace platform
