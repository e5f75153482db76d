// The `m5m` command set: chips that erase like `scs` chips, but have no locks, are timed while they
// erase, and are programmed through an agent only. Their reset is scs_reset.
#pragma once

#include <cstdint>
#include <string>

#include "services/flash/agents/agent_image.h"
#include "services/flash/driver_jedec/arch_info.h"
#include "services/flash/driver_jedec/einfo.h"
#include "services/flash/driver_jedec/erase_progress.h"

void m5m_start_block_erase(uint64_t bi, int32_t block, einfo* e);
bool m5m_block_erase_done(uint64_t bi, int32_t block, einfo* e);
inline constexpr auto& m5m_check_erase_status = check_erase_status;

// Null when no agent serves the bank's width and the target's CPU.
const AgentImage* m5m_select_agent(uint64_t bi);

void m5m_copy_to_flash(uint64_t bi, int32_t block, uint64_t buf_start_addr, uint64_t buf_end_addr,
                       uint64_t flash_start_addr, einfo* e);
bool m5m_driver_valid(uint64_t bi, const arch_info& chip, std::string& message);
