// The bits of a chip's status register, which both command sets lay out alike.
#pragma once

#include <cstdint>

namespace test::status {

inline constexpr uint8_t kReady = 0x80;
inline constexpr uint8_t kEraseError = 0x20;
inline constexpr uint8_t kProgramError = 0x10;
inline constexpr uint8_t kLowVoltage = 0x08;
inline constexpr uint8_t kLocked = 0x02;
// Amd: reserved, and may read either way.
inline constexpr uint8_t kReserved = 0x01;

}  // namespace test::status
