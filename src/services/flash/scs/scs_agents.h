// The agents of the `scs` command set: which one programs a bank, and the two that unlock a block.
#pragma once

#include <cstddef>
#include <span>

#include "services/flash/driver_jedec/agent_choice.h"
#include "services/flash/driver_jedec/flash_bank.h"

enum class ScsAgentKind { Word, Buffered };

using ScsAgent = ChosenAgent<ScsAgentKind>;

// A built agent lies in `build_buffer`.
ScsAgent scs_select_agent(const FlashBank& bank, TargetCpu cpu, std::span<std::byte> build_buffer);

// Has the CPU send the commands that clear the block's lock bits. False, with nothing done, when
// no agent serves this CPU and bus.
bool scs_run_unlock_agent(const FlashBlock& block, einfo* e);
