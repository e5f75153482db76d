// The numbers on which a host and a service library agree without exchanging them.
#pragma once

#include <cstdint>

#include "shared/stp_transport/stp_packet.h"

// The two ends of the link between them.
inline constexpr RN kHostRN = 1;
inline constexpr RN kServiceRN = 2;

// In place of a service's id, when none was started.
inline constexpr int32_t kNoService = -1;
