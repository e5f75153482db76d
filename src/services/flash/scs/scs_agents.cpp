#include "services/flash/scs/scs_agents.h"

#include "services/flash/agents/catalogue.h"
#include "services/flash/driver_jedec/agent_copy.h"
#include "services/flash/driver_jedec/host_calls.h"
#include "services/flash/scs/scs.h"

namespace {

enum Need : uint32_t {
    Nothing = 0,
    Buffer = 1 << 0,
    Wait = 1 << 1,  // the status must be read after each buffer
    NoWait = 1 << 2,
    OneChip = 1 << 3,
    Fpu = 1 << 4,
};

using enum cpu_family;
using enum ScsAgentKind;
using enum ScsCommand;
using namespace bus;

// An agent that does not read the status after each buffer serves no chips that need that.
// clang-format off
constexpr AgentChoice<ScsAgentKind> kAgents[] = {
    {Mips,     x8,             Buffer | NoWait,           mips::kScsBuffered8,            Buffered},
    {Mips,     x16,            Buffer | NoWait | OneChip, mips::kScsBuffered16,           Buffered},
    {Mips,     x32,            Buffer | NoWait,           mips::kScsPrelude32,            Buffered},
    {Mips,     x8 | x16 | x32, Nothing,                   scs_build_mips_agent,           Word},

    {PowerPC,  x8,             Buffer | Wait,             ppc::kScsWaiting8,              Buffered},
    {PowerPC,  x8,             Buffer,                    ppc::kScsBuffered8,             Buffered},
    {PowerPC,  x16,            Buffer | Wait,             ppc::kScsWaiting16,             Buffered},
    {PowerPC,  x16,            Buffer | OneChip,          ppc::kScsBuffered16,            Buffered},
    {PowerPC,  x32,            Buffer | Wait,             ppc::kScsWaiting32,             Buffered},
    {PowerPC,  x8 | x16 | x32, Nothing,                   scs_build_ppc_agent,            Word},
    {PowerPC,  x64,            Buffer | Wait | Fpu,       ppc::kScsWaitingFpu64,          Buffered},

    {ColdFire, x16,            Nothing,                   coldfire::kScsWord16,           Word},
    {ColdFire, x32,            Nothing,                   coldfire::kScsWord32,           Word},

    {Arm,      x8 | x16 | x32, Buffer | Wait,             scs_build_thumb_buffered_agent, Buffered},
    {Arm,      x16,            Buffer,                    thumb::kScsPrelude16,           Buffered},
    {Arm,      x32,            Buffer,                    thumb::kScsPrelude32,           Buffered},
    {Arm,      x8 | x16 | x32, Nothing,                   scs_build_thumb_agent,          Word},

    {Blackfin, x16,            Nothing,                   blackfin::kScsWord16,           Word},
};

constexpr AgentChoice<ScsAgentKind> kUnlockAgents[] = {
    {PowerPC,  x8 | x16 | x32, Nothing,                   scs_build_ppc_unlock_agent,     Word},
    {Arm,      x8 | x16 | x32, Nothing,                   scs_build_thumb_unlock_agent,   Word},
};
// clang-format on

uint32_t properties(const FlashBank& bank, TargetCpu cpu) {
    uint32_t has = bank.chip.sr_after_buffer_program ? Wait : NoWait;
    if (bank.chip.buf_size != 0 && bank.chip.has_write_buffer) has |= Buffer;
    if (bank.interleave() == 1) has |= OneChip;
    if (cpu.subtype == cpu_subtype::PowerPCWithFpu) has |= Fpu;
    return has;
}

}  // namespace

ScsAgent scs_select_agent(const FlashBank& bank, TargetCpu cpu, std::span<std::byte> build_buffer) {
    return choose_agent(kAgents, cpu.family, bank.device_bits, properties(bank, cpu), build_buffer);
}

bool scs_driver_valid(uint64_t bi, const arch_info&, std::string& message) {
    const uint32_t ram_bytes = fd_get_target_ram_bytes(fd_get_ti(bi));
    if (ram_bytes == 0) return true;
    const auto bank = FlashBank::open(bi, nullptr);
    AgentBuildBuffer buffer{};
    return agent_can_run(bank && scs_select_agent(*bank, get_cpu_family(bank->ti), buffer),
                         ram_bytes, message);
}

bool scs_run_unlock_agent(const FlashBlock& block, einfo* e) {
    const cpu_family family = get_cpu_family(block.ti).family;
    AgentBuildBuffer buffer{};
    const ScsAgent agent = choose_agent(kUnlockAgents, family, block.device_bits, Nothing, buffer);
    if (!agent) return false;

    if (family == PowerPC) {
        const agent_reg registers[] = {{"r2", scs_word(block, LockSetup)},
                                       {"r3", block.address, true},
                                       {"r4", scs_word(block, ReadIdentifier)},
                                       {"r5", block.lockStatusAddress(), true},
                                       {"r7", scs_word(block, Confirm)}};
        agent.image.run(block.ti, registers, "r3", e);
    } else {
        const agent_reg registers[] = {{"r0", scs_word(block, LockSetup)},
                                       {"r1", block.address, true},
                                       {"r2", scs_word(block, ReadIdentifier)},
                                       {"r3", scs_word(block, Confirm)},
                                       {"r5", block.lockStatusAddress(), true}};
        agent.image.run(block.ti, registers, "r1", e);
    }
    return true;
}
