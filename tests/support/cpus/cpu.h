// The processors of the simulated board.
#pragma once

#include <cstdint>

#include "support/board/target.h"

namespace test {

// SuperH and Blackfin run everywhere; the others need the Unicorn emulator.
bool can_run(Isa isa);

// Executes from `start` with the target's registers, until a breakpoint or `instruction_limit`.
// An exception, such as a bus error or an instruction that the processor lacks, ends
// the run with "pc" at kExceptionVector.
void run_cpu(Target& target, uint64_t start, uint64_t instruction_limit);

inline constexpr uint64_t kExceptionVector = 0x100;

// What a register holds that nobody has set.
inline constexpr uint64_t kRegisterGarbage = 0xDEAD'BEEF'DEAD'BEEF;

}  // namespace test
