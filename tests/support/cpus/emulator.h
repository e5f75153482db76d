// The processors that the Unicorn emulator provides. A build without it has none of them.
#pragma once

#include <cstdint>

#include "support/board/target.h"

namespace test {

bool has_emulator();
void run_emulated(Target& target, uint64_t start, uint64_t instruction_limit);

}  // namespace test
