#include "services/flash/m5m/m5m.h"

#include "services/flash/agents/catalogue.h"
#include "services/flash/driver_jedec/agent_copy.h"
#include "services/flash/driver_jedec/cpu_family.h"
#include "services/flash/driver_jedec/host_calls.h"
#include "services/flash/scs/scs.h"

namespace {

// The chips show their status while they erase.
bool erase_over(uint64_t bi, int32_t number, einfo* e) {
    const auto block = FlashBlock::open(bi, number, e);
    return block && block->isReady(block->read(block->address, e));
}

}  // namespace

void m5m_start_block_erase(uint64_t bi, int32_t number, einfo* e) {
    const auto block = FlashBlock::open(bi, number, e);
    if (!block || !may_start_erase(*block, erase_over, e)) return;
    scs_send_erase(*block, e);
    if (!failed(e)) start_erase_timer(*block);
}

bool m5m_block_erase_done(uint64_t bi, int32_t number, einfo* e) {
    const auto block = FlashBlock::open(bi, number, e);
    return !block || erase_done_or_timed_out(*block, erase_status_is_final(*block, e), e);
}

const AgentImage* m5m_select_agent(uint64_t bi) {
    const cpu_family family = get_cpu_family(fd_get_ti(bi)).family;
    const bool served = fd_get_device_bits(bi) == 16 && family == cpu_family::SuperH;
    return served ? &superh::kM5mWord16 : nullptr;
}

void m5m_copy_to_flash(uint64_t bi, int32_t number, uint64_t buf_start_addr, uint64_t buf_end_addr,
                       uint64_t flash_start_addr, einfo* e) {
    const AgentImage* agent = m5m_select_agent(bi);
    if (agent == nullptr) return report(e, EINFO_FAILED, kNoAgentText);
    // The block is named only to bound the range: these chips have no locks.
    const auto block = FlashBlock::open(bi, number, e);
    if (!block || !agent_start_address(block->ti, e)) return;
    const CopyRange range{buf_start_addr, buf_end_addr, flash_start_addr};
    if (!check_copy_range(*block, range, e)) return;

    ScsCarriedErrors carried;
    if (!carried.check(*block, range.flash_start, e)) return;

    // An odd last byte goes in by the same word command that the agent uses.
    const auto direct = [bi, &carried](uint64_t, int32_t, std::span<const uint8_t> data,
                                       uint64_t start, einfo* error) {
        scs_program_part(bi, data, start, carried, error, ScsProgramming::WordByWord);
    };
    const AgentStep step{block->wordBytes(), block->wordBytes()};
    const auto body = program_edges(*block, range, step, direct, e);
    if (!body || !carried.clearBeforeProgramming(*block, body->flash_start, e)) return;
    const agent_reg registers[] = {{"r0", scs_word(*block, ScsCommand::Program)},
                                   {"r1", body->flash_start, true},
                                   {"r2", block->readyMask()},
                                   {"r5", body->buffer_start, true},
                                   {"r8", body->buffer_end, true},
                                   {"r9", scs_word(*block, ScsCommand::Confirm)},
                                   {"r11", scs_word(*block, ScsCommand::ReadArray)}};
    agent->run(block->ti, registers, "r1", e);
    // The chips share the status bits of the scs ones.
    judge_agent_run(*block, scs_status_request(*block, body->flash_start), body->flash_start,
                    scs_status_bits(*block), body->flash_start, e);
}

bool m5m_driver_valid(uint64_t bi, const arch_info&, std::string& message) {
    const uint32_t ram_bytes = fd_get_target_ram_bytes(fd_get_ti(bi));
    return ram_bytes == 0 || agent_can_run(m5m_select_agent(bi) != nullptr, ram_bytes, message);
}
