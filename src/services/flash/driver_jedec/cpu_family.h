// Identifies the target's CPU, by which agents, register names and instruction widths are chosen.
#pragma once

#include <cstdint>

enum class cpu_family : uint32_t {
    Mips,
    PowerPC,
    PowerPCVle,
    ColdFire,
    Arm,  // runs Thumb agents
    Blackfin,
    SuperH,
    MipsVariant,
    Arm64,
    Unknown,
};

// Subtypes that change nothing in the driver are named after the host's minor id.
enum class cpu_subtype : uint32_t {
    Arm7Tdmi,
    ArmMovableChipSelects,  // chip-select registers hold a base address and a bus width
    PowerPCMinor48,
    ArmByteLoads,  // cannot read halfwords from an 8-bit bank
    ArmMinor0F,
    ArmMinor12,
    ArmMinor12Id5,
    ThumbOnlyLateStop,    // as ThumbOnly, and may halt a little past a breakpoint
    PowerPCWithFpu,       // makes 64-bit accesses through floating-point registers
    ArmFixedChipSelects,  // as ArmByteLoads, with one chip-select register per fixed region
    ThumbOnly,            // has EPSR in place of CPSR
    ArmMinor2D,
    ArmCpsrUntouched,
    None,
};

struct TargetCpu {
    cpu_family family = cpu_family::Unknown;
    cpu_subtype subtype = cpu_subtype::None;

    friend bool operator==(const TargetCpu&, const TargetCpu&) = default;
};

// Asks the host for the CPU's name, and reads a register where the name leaves a doubt.
TargetCpu get_cpu_family(uint64_t ti);
