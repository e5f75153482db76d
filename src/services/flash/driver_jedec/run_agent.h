// Runs an agent: a small program, loaded into target RAM, that does bulk work on the target's CPU.
// An agent takes its inputs in registers and has succeeded when it stops at its last instruction.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "services/flash/driver_jedec/einfo.h"

// The target RAM that the host sets aside for an agent and its scratch words.
inline constexpr uint32_t kAgentAreaBytes = 512;

inline constexpr char kNoAgentAddressText[] = "The target has no address for the programming agent";

struct agent_desc {
    uint64_t start_addr = 0;   // where the image is loaded and entered
    uint64_t finish_addr = 0;  // its last instruction
    uint32_t agent_size = 0;   // bytes
    uint64_t safe_begin = 0;   // the memory that the run may touch
    uint32_t safe_length = 0;
    uint32_t wait_cycle_begin_off = 0;  // the loop in which it waits for the chips
    uint32_t wait_cycle_size = 0;
    uint32_t timeout_ms = 0;   // 0: the default
    bool start_given = false;  // the caller has set both addresses; else run_agent does
};

struct agent_reg {
    static constexpr size_t kNameSize = 16;
    static constexpr size_t kTableSize = 32;

    char name[kNameSize] = {};  // as the host knows it; an empty name ends a table
    uint64_t value = 0;
    bool is_addr = false;
};

// Loads `image` (`desc->agent_size` bytes of uint16_t words for 16-bit instructions, else of
// uint32_t words), sets the registers, runs it and judges where it stopped. `stall_reg`, which may
// be null, holds the flash address to report when the agent gets stuck. However the run ends, the
// breakpoint is cleared and the CPU's mode is restored.
void run_agent(uint64_t ti, const void* image, agent_desc* desc, uint8_t instruction_bits,
               std::span<const agent_reg> regs, const char* stall_reg, einfo* e);

// Reads the CPU's exception registers, so that they appear in the protocol log.
void log_exception_registers(uint64_t ti);
