#include "services/flash/amd/amd_agents.h"

#include "services/flash/agents/catalogue.h"
#include "services/flash/amd/amd.h"
#include "services/flash/driver_jedec/agent_copy.h"
#include "services/flash/driver_jedec/host_calls.h"

namespace {

enum Need : uint32_t {
    Polling = 1 << 0,  // completion shows in the data
    Status = 1 << 1,   // it shows in a status register
    Buffer = 1 << 2,
    Bypass = 1 << 3,
    NoDummy = 1 << 4,  // the chips need no dummy reads
    Fpu = 1 << 5,
    NoFpu = 1 << 6,
};

constexpr AmdAgentKind kPlain;
constexpr AmdAgentKind kBuffered{.write_buffer = true};
constexpr AmdAgentKind kDummyReads{.dummy_reads = true};
constexpr AmdAgentKind kFpu{.fpu_commands = true};
constexpr AmdAgentKind kFpuDummyReads{.dummy_reads = true, .fpu_commands = true};
constexpr AmdAgentKind kDataBlock{.data_block = true};

using enum cpu_family;
using namespace bus;

// clang-format off
constexpr AgentChoice<AmdAgentKind> kAgents[] = {
    {Mips,     x16,            Polling | Buffer,                   mips::kAmdBuffered16,           kBuffered},
    {Mips,     x8 | x16 | x32, Polling | NoDummy,                  amd_build_mips_agent,           kPlain},

    {PowerPC,  x16,            Polling | Buffer,                   ppc::kAmdBuffered16,            kBuffered},
    {PowerPC,  x32,            Polling | Buffer,                   ppc::kAmdBuffered32,            kBuffered},
    {PowerPC,  x8 | x16 | x32, Polling | Bypass | NoDummy,         amd_build_ppc_bypass_agent,     kPlain},
    {PowerPC,  x32,            Polling | Bypass,                   ppc::kAmdBypassDummyReads32,    kDummyReads},
    {PowerPC,  x8 | x16 | x32, Polling | NoDummy,                  amd_build_ppc_agent,            kPlain},
    {PowerPC,  x64,            Polling | Bypass | NoDummy | NoFpu, ppc::kAmdBypass64,              kPlain},
    {PowerPC,  x64,            Polling | Bypass | NoDummy | Fpu,   ppc::kAmdBypassFpu64,           kFpu},
    {PowerPC,  x64,            Polling | Bypass | Fpu,             ppc::kAmdBypassFpuDummyReads64, kFpuDummyReads},
    {PowerPC,  x64,            Polling | NoDummy,                  ppc::kAmdWord64,                kDataBlock},

    {ColdFire, x8 | x16 | x32, Polling | Buffer,                   amd_build_cf_buffered_agent,    kBuffered},
    {ColdFire, x8 | x16 | x32, Polling | Bypass,                   amd_build_cf_bypass_agent,      kDummyReads},
    {ColdFire, x8 | x16 | x32, Polling | NoDummy,                  amd_build_cf_agent,             kPlain},

    {Arm,      x16,            Status | Buffer,                    thumb::kAmdStatusPolling16,     kBuffered},
    {Arm,      x8 | x16 | x32, Polling | Buffer,                   amd_build_thumb_buffered_agent, kBuffered},
    {Arm,      x32,            Polling | Bypass | NoDummy,         thumb::kAmdBypass32,            kPlain},
    {Arm,      x8 | x16 | x32, Polling | NoDummy,                  amd_build_thumb_agent,          kPlain},

    {Blackfin, x16,            Polling | Bypass | NoDummy,         blackfin::kAmdBypass16,         kPlain},

    {SuperH,   x16,            Polling | Buffer,                   superh::kAmdBuffered16,         kBuffered},
    {SuperH,   x32,            Polling | Bypass | NoDummy,         superh::kAmdBypass32,           kPlain},
};
// clang-format on

uint32_t properties(TargetCpu cpu, const arch_info& chip) {
    uint32_t has = cpu.subtype == cpu_subtype::PowerPCWithFpu ? Fpu : NoFpu;
    if (chip.dq_poll) has |= Polling;
    if (chip.sr_after_buffer_program) has |= Status;
    if (chip.buf_size != 0) has |= Buffer;
    if (chip.unlock_bypass) has |= Bypass;
    if (chip.process != arch_info::kDummyReadProcess) has |= NoDummy;
    return has;
}

}  // namespace

AmdAgent amd_select_agent(int32_t device_bits, TargetCpu cpu, const arch_info& chip,
                          std::span<std::byte> build_buffer) {
    const cpu_family family = cpu.family == MipsVariant ? Mips : cpu.family;
    return choose_agent(kAgents, family, device_bits, properties(cpu, chip), build_buffer);
}

bool amd_driver_valid(uint64_t bi, const arch_info& chip, std::string& message) {
    const uint64_t ti = fd_get_ti(bi);
    const uint32_t ram_bytes = fd_get_target_ram_bytes(ti);
    if (ram_bytes == 0) return true;

    const int32_t device_bits = fd_get_device_bits(bi);
    const TargetCpu cpu = get_cpu_family(ti);
    AgentBuildBuffer buffer{};
    const AmdAgent agent = amd_select_agent(device_bits, cpu, chip, buffer);
    if (!agent_can_run(static_cast<bool>(agent), ram_bytes, message)) return false;

    if (can_break_at(ti, fd_get_agent_start_addr(ti), amd_instruction_bits(cpu.family)))
        return true;
    message = "HWBPs required to run the programming agent";
    return false;
}
