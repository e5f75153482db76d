#include "services/flash/driver_jedec/run_agent.h"

#include <algorithm>
#include <optional>

#include "services/flash/driver_jedec/command_word.h"
#include "services/flash/driver_jedec/cpu_family.h"
#include "services/flash/driver_jedec/host_calls.h"
#include "shared/scoped.h"

namespace {

constexpr uint32_t kDefaultTimeoutMs = 20000;

constexpr uint32_t kCpsrModeBits = 0x1F;
constexpr uint32_t kCpsrSupervisorThumb = 0x33;
constexpr uint32_t kEpsrThumb = 0x01000000;

// A late-stopping core runs past a breakpoint outside its code region.
constexpr uint64_t kLateStopFrom = 0x20000000;
constexpr uint64_t kLateStopBytes = 16;

constexpr const char* kPowerPCExceptionRegisters[] = {
    "msr", "esr", "srr0", "srr1", "csrr0", "csrr1", "ivpr", "dear", "dbsr", "tsr", "mcsr", "mcar",
};

constexpr const char* kArmExceptionRegisters[] = {
    "sctlr", "cpsr", "spsr_fiq", "spsr_svc", "spsr_abt", "spsr_irq", "spsr_und", "dfsr",
    "dfar",  "ifsr", "ifar",     "dfsr",     "dfar",     "adfsr",    "aifsr",    "control",
    "ipsr",  "epsr", "cfsr",     "mmfsr",    "mmar",     "bfsr",     "bfar",     "ufsr",
    "hfsr",  "afsr", "vtor",     "rcm_srs0", "rcm_srs1",
};

bool has_epsr(TargetCpu cpu) {
    return cpu.subtype == cpu_subtype::ThumbOnly || cpu.subtype == cpu_subtype::ThumbOnlyLateStop;
}

bool enters_thumb_by_cpsr(TargetCpu cpu) {
    return cpu.family == cpu_family::Arm && !has_epsr(cpu) &&
           cpu.subtype != cpu_subtype::ArmCpsrUntouched;
}

// One run of an agent whose image is in target RAM.
struct AgentRun {
    void load(const void* image, uint32_t size) const {
        if (instruction_bits == 16) {
            fd_target_writearray16(ti, start, {static_cast<const uint16_t*>(image), size / 2}, true,
                                   true, e);
        } else {
            fd_target_writearray32(ti, start, {static_cast<const uint32_t*>(image), size / 4}, true,
                                   true, e);
        }
    }

    void execute(agent_desc* desc, std::span<const agent_reg> regs) const {
        const uint32_t breakpoint = fd_target_set_bp(ti, finish, instruction_bits, e);
        if (failed(e)) return;
        std::optional<uint64_t> saved_cpsr;
        const ScopeExit undo([&] {
            if (saved_cpsr) fd_target_regwrite(ti, "CPSR", *saved_cpsr, false, nullptr);
            fd_target_clear_bp(ti, breakpoint);
        });

        if (enters_thumb_by_cpsr(cpu)) {
            const uint64_t cpsr = fd_target_regread(ti, "CPSR", e);
            if (failed(e)) return;
            saved_cpsr = cpsr;
            fd_target_regwrite(ti, "CPSR", (low32(cpsr) & ~kCpsrModeBits) | kCpsrSupervisorThumb,
                               false, e);
        }
        for (const agent_reg& reg : regs.first(std::min(regs.size(), agent_reg::kTableSize))) {
            if (reg.name[0] == '\0') break;
            fd_target_regwrite(ti, reg.name, reg.value, reg.is_addr, e);
        }
        if (failed(e)) return;

        if (!desc->start_given) {
            desc->start_addr = start;
            desc->finish_addr = finish;
        }
        if (desc->timeout_ms == 0) desc->timeout_ms = kDefaultTimeoutMs;
        // Blackfin agents find their hardware loops from their own address.
        if (cpu.family == cpu_family::Blackfin) fd_target_regwrite(ti, "P5", start, true, e);
        if (has_epsr(cpu)) fd_target_regwrite(ti, "EPSR", kEpsrThumb, false, e);
        if (failed(e)) return;
        fd_target_run(ti, *desc, e);
    }

    // Only the low halves count, since a host may sign-extend a 32-bit pc.
    void judgeStop(uint64_t pc, const char* stall_reg) const {
        const bool stopped_late = cpu.subtype == cpu_subtype::ThumbOnlyLateStop &&
                                  pc >= kLateStopFrom && pc >= finish &&
                                  pc - finish < kLateStopBytes;
        if (low32(pc) == low32(finish) || stopped_late) return;

        if (low32(pc) < low32(start) || low32(pc) > low32(finish)) {
            report(e, EINFO_FAILED, "The target agent encountered a hardware exception");
        } else if (stall_reg == nullptr) {
            report(e, EINFO_FAILED, "The target agent stalled");
        } else {
            report(e, EINFO_FAILED, "The target agent stalled at flash address 0x%.8x",
                   low32(fd_target_regread(ti, stall_reg, nullptr)));
        }
    }

    uint64_t ti = 0;
    TargetCpu cpu;
    uint8_t instruction_bits = 0;
    uint64_t start = 0;
    uint64_t finish = 0;
    einfo* e = nullptr;
};

}  // namespace

void run_agent(uint64_t ti, const void* image, agent_desc* desc, uint8_t instruction_bits,
               std::span<const agent_reg> regs, const char* stall_reg, einfo* e) {
    const uint64_t start = desc->start_given ? desc->start_addr : fd_get_agent_start_addr(ti);
    const TargetCpu cpu = get_cpu_family(ti);
    if (instruction_bits == 0) {
        report(e, EINFO_ASSERT, "Assertion failure: instruction_bits == 0 in run_agent");
        return;
    }
    if (start == kInvalidAddress) {
        report(e, EINFO_FAILED, kNoAgentAddressText);
        return;
    }
    const uint64_t finish = start + desc->agent_size - instruction_bits / 8;
    const AgentRun run{ti, cpu, instruction_bits, start, finish, e};

    run.load(image, desc->agent_size);
    if (failed(e)) return;
    run.execute(desc, regs);
    if (failed(e)) return;

    const uint64_t pc = fd_target_regread(ti, "pc", e);
    if (e == nullptr) return;
    if (!failed(e)) run.judgeStop(pc, stall_reg);
    if (failed(e)) log_exception_registers(ti);
}

void log_exception_registers(uint64_t ti) {
    std::span<const char* const> names;
    switch (get_cpu_family(ti).family) {
        case cpu_family::PowerPC:
        case cpu_family::PowerPCVle: names = kPowerPCExceptionRegisters; break;
        case cpu_family::Arm: names = kArmExceptionRegisters; break;
        default: break;
    }
    for (const char* name : names) fd_target_regread(ti, name, nullptr);
}
