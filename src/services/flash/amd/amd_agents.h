// Which agent programs a bank of `amd` chips.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "services/flash/driver_jedec/agent_choice.h"
#include "services/flash/driver_jedec/arch_info.h"

struct AmdAgentKind {
    bool write_buffer = false;
    bool dummy_reads = false;
    bool fpu_commands = false;  // takes its command words in floating-point registers
    bool data_block = false;    // takes two of them in RAM, and has a register table of its own
};

using AmdAgent = ChosenAgent<AmdAgentKind>;

// A built agent lies in `build_buffer`.
AmdAgent amd_select_agent(int32_t device_bits, TargetCpu cpu, const arch_info& chip,
                          std::span<std::byte> build_buffer);

// 0 for a family without agents.
constexpr uint8_t amd_instruction_bits(cpu_family family) {
    switch (family) {
        case cpu_family::Mips:
        case cpu_family::MipsVariant:
        case cpu_family::PowerPC: return 32;
        case cpu_family::ColdFire:
        case cpu_family::Arm:
        case cpu_family::Blackfin:
        case cpu_family::SuperH: return 16;
        default: return 0;
    }
}
