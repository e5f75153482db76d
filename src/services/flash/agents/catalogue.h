// Every agent: fixed images by instruction set, and the builders of those that serve several bus
// widths. The registers that an agent expects are named at the top of its source file.
//
// An agent ends on its last instruction, and waits for the chips without a limit of its own.
// A programming agent must be given a whole, non-zero number of its steps (words or write buffers).
// Its loop goes on while the signed distance to the buffer's end is positive, which holds wherever
// the buffer lies and cannot miss the end.
#pragma once

#include "services/flash/agents/agent_image.h"

// A checksum agent whose loads are wider than a byte depends on the target's byte order.
struct CrcImages {
    AgentImage little_endian;
    AgentImage big_endian;
};

namespace mips {
extern const AgentImage kAmdBuffered16;
extern const AgentImage kScsBuffered8, kScsBuffered16, kScsPrelude32;
extern const CrcImages kCrc;
}  // namespace mips
AgentBuilder amd_build_mips_agent, scs_build_mips_agent;

namespace ppc {
extern const AgentImage kAmdBuffered16, kAmdBuffered32, kAmdBypassDummyReads32;
extern const AgentImage kAmdBypass64, kAmdBypassFpu64, kAmdBypassFpuDummyReads64, kAmdWord64;
extern const AgentImage kScsBuffered8, kScsBuffered16;
extern const AgentImage kScsWaiting8, kScsWaiting16, kScsWaiting32, kScsWaitingFpu64;
extern const CrcImages kCrc;

// Where kAmdWord64 finds two command words, high half first, above its stack pointer.
inline constexpr int32_t kUnlock2WordOffset = 8;
inline constexpr int32_t kProgramWordOffset = 16;
}  // namespace ppc
AgentBuilder amd_build_ppc_agent, amd_build_ppc_bypass_agent;
AgentBuilder scs_build_ppc_agent, scs_build_ppc_unlock_agent;

namespace thumb {
extern const AgentImage kAmdStatusPolling16, kAmdBypass32;
extern const AgentImage kScsPrelude16, kScsPrelude32;
extern const AgentImage kCrcByBytes;
extern const CrcImages kCrc;
}  // namespace thumb
AgentBuilder amd_build_thumb_agent, amd_build_thumb_buffered_agent;
AgentBuilder scs_build_thumb_agent, scs_build_thumb_buffered_agent, scs_build_thumb_unlock_agent;

namespace coldfire {
extern const AgentImage kScsWord16, kScsWord32;
extern const AgentImage kCrc;
}  // namespace coldfire
AgentBuilder amd_build_cf_agent, amd_build_cf_bypass_agent, amd_build_cf_buffered_agent;

namespace blackfin {
extern const AgentImage kAmdBypass16, kScsWord16;
extern const CrcImages kCrc;
}  // namespace blackfin

namespace superh {
extern const AgentImage kAmdBuffered16, kAmdBypass32, kM5mWord16;
}  // namespace superh

namespace a64 {
extern const AgentImage kCrc;
}  // namespace a64

// Self-checks: whether the builders give the agents that were assembled at compile time.
bool amd_test_ppc_agents();
bool amd_test_thumb_agent();
bool amd_test_cf_agents();
bool scs_test_ppc_agent();
bool scs_test_thumb_agents();
bool scs_test_mips_agent();
