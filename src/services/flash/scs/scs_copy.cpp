// Programming through an agent: its inputs, and the registers in which each family takes them.
#include <initializer_list>

#include "services/flash/driver_jedec/agent_copy.h"
#include "services/flash/scs/scs.h"
#include "services/flash/scs/scs_agents.h"

namespace {

using enum ScsCommand;

void run_copy_agent(const FlashBank& bank, cpu_family family, const ScsAgent& agent,
                    const CopyRange& range, einfo* e) {
    const bool buffered = agent.kind == ScsAgentKind::Buffered;
    const uint64_t program = scs_word(bank, buffered ? WriteToBuffer : Program);
    const uint64_t confirm = scs_word(bank, Confirm);
    const uint64_t ready = bank.readyMask();
    const uint64_t count =
        bank.commandWord(uint64_t{bank.usableBufferBytes() / bank.chipBytes()} - 1);
    const uint32_t last_offset = bank.busBufferBytes() - bank.wordBytes();
    const auto run = [&](const char* stall_reg, std::initializer_list<agent_reg> registers) {
        agent.image.run(bank.ti, {registers.begin(), registers.size()}, stall_reg, e);
    };

    if (family == cpu_family::Arm) {
        run("r1", {{"r0", program},
                   {"r1", range.flash_start, true},
                   {"r2", ready},
                   {"r3", count},
                   {"r5", range.buffer_start, true},
                   {"r8", range.buffer_end, true},
                   {"r9", confirm},
                   {"r10", last_offset},
                   {"r11", scs_word(bank, ReadArray)},
                   {"r12", scs_word(bank, ClearStatus)}});
    } else if (family == cpu_family::ColdFire) {
        run("A0", {{"D3", program},
                   {"A0", range.flash_start, true},
                   {"D1", ready},
                   {"A2", range.buffer_start, true},
                   {"A3", range.buffer_end, true}});
    } else if (family == cpu_family::Blackfin) {
        run("P4", {{"P2", range.buffer_start, true},
                   {"P3", range.size() / bank.wordBytes()},
                   {"P4", range.flash_start, true},
                   {"R2", ready},
                   {"R3", program}});
    } else if (bank.device_bits == bus::x64) {
        run("r3", {{"r1", range.buffer_end, true},
                   {"fpr2", program},
                   {"r3", range.flash_start, true},
                   {"r4", ready},
                   {"fpr5", count},
                   {"fpr7", confirm},
                   {"r8", range.buffer_start, true},
                   {"r10", last_offset}});
    } else {
        run("r3", {{"r1", range.buffer_end, true},
                   {"r2", program},
                   {"r3", range.flash_start, true},
                   {"r4", ready},
                   {"r5", count},
                   {"r7", confirm},
                   {"r8", range.buffer_start, true},
                   {"r10", last_offset},
                   {"r11", scs_word(bank, ReadArray)},
                   {"r12", scs_word(bank, ClearStatus)}});
    }
}

}  // namespace

void scs_copy_to_flash(uint64_t bi, int32_t number, uint64_t buf_start_addr, uint64_t buf_end_addr,
                       uint64_t flash_start_addr, einfo* e) {
    const auto block = FlashBlock::open(bi, number, e);
    if (!block) return;
    const TargetCpu cpu = get_cpu_family(block->ti);
    AgentBuildBuffer buffer{};
    const ScsAgent agent = scs_select_agent(*block, cpu, buffer);
    if (!agent) return report(e, EINFO_FAILED, kNoAgentText);
    if (!agent_start_address(block->ti, e)) return;

    const CopyRange range{buf_start_addr, buf_end_addr, flash_start_addr};
    if (!check_copy_range(*block, range, e)) return;
    scs_unlock_block(*block, e);
    if (failed(e)) return;
    ScsCarriedErrors carried;
    if (!carried.check(*block, range.flash_start, e)) return;

    // A write buffer holds one aligned page: the chips refuse one that crosses it.
    const uint32_t step =
        agent.kind == ScsAgentKind::Buffered ? block->busBufferBytes() : block->wordBytes();
    const auto direct = [bi, &carried](uint64_t, int32_t, std::span<const uint8_t> data,
                                       uint64_t start, einfo* error) {
        scs_program_part(bi, data, start, carried, error);
    };
    if (const auto body = program_edges(*block, range, {step, step}, direct, e)) {
        // Every agent's first cycle on the flash is a programming command, or its prelude.
        if (!carried.clearBeforeProgramming(*block, body->flash_start, e)) return;
        run_copy_agent(*block, cpu.family, agent, *body, e);
        judge_agent_run(*block, scs_status_request(*block, body->flash_start), body->flash_start,
                        scs_status_bits(*block), body->flash_start, e);
    }
}
