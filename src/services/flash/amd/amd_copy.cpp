// Programming through an agent: its inputs, and the registers in which each family takes them.
#include <optional>
#include <vector>

#include "services/flash/agents/catalogue.h"
#include "services/flash/amd/amd.h"
#include "services/flash/amd/amd_agents.h"
#include "services/flash/amd/amd_block.h"
#include "services/flash/driver_jedec/agent_copy.h"
#include "services/flash/driver_jedec/host_calls.h"

namespace {

using enum AmdCommand;

constexpr uint64_t kOtherSectorGap = 32;
// Between the agent and its data block; its stack frame lies in there.
constexpr uint32_t kDataBlockGap = 128;

uint32_t word_aligned(uint64_t address) {
    return low32(address - address % sizeof(uint32_t));
}

class AgentRun {
public:
    AgentRun(const AmdBlock& block, const AmdAgent& agent, const CopyRange& range,
             uint64_t agent_start)
        : block_(block), agent_(agent), range_(range), agent_start_(agent_start) {}

    void run(cpu_family family, einfo* e) const {
        if (agent_.kind.data_block && !writeDataBlock(e)) return;
        const Registers registers = registersFor(family);
        agent_desc desc = agent_.image.descriptor();
        desc.safe_begin = agent_start_;
        run_agent(block_.ti, agent_.image.words, &desc, amd_instruction_bits(family),
                  registers.table, registers.stall, e);
        // That agent waits for the ready bit alone; the status tells whether the chips took the
        // data. Bit 0 is reserved, and may read either way.
        if (agent_.image.words == thumb::kAmdStatusPolling16.words) {
            constexpr uint8_t kProgramError = 0x10, kBufferAbort = 0x08, kSectorLocked = 0x02;
            const StatusBits bits{block_.word(kStatusReady),
                                  block_.word(kProgramError | kBufferAbort | kSectorLocked)};
            judge_agent_run(block_, {block_.unlock.u1, word(ReadStatus)}, range_.flash_start, bits,
                            range_.flash_start, e);
        }
        // A write buffer that was abandoned takes the long form of the reset command.
        if (agent_.kind.write_buffer && failed(e)) {
            const auto [u1, u2] = block_.unlock;
            block_.send({{u1, Unlock1}, {u2, Unlock2}}, CmdMask::Apply, nullptr);
            block_.send({{u1, Reset}}, CmdMask::Ignore, nullptr);
        }
    }

private:
    struct Registers {
        std::vector<agent_reg> table;
        const char* stall = nullptr;
    };

    uint64_t word(AmdCommand command) const { return block_.word(command); }
    uint64_t countWord() const {
        return block_.word(uint64_t{block_.usableBufferBytes() / block_.chipBytes()} - 1);
    }
    // A register that buffer agents and the others use for different things.
    uint64_t either(uint64_t buffered, AmdCommand other) const {
        return agent_.kind.write_buffer ? buffered : word(other);
    }
    uint64_t agentEnd() const { return agent_start_ + agent_.image.size; }
    uint32_t scratchAddress() const { return word_aligned(agentEnd() + sizeof(uint32_t) - 1); }
    uint32_t dataBlockAddress() const { return word_aligned(agentEnd() + kDataBlockGap); }

    // An address near the range and outside it, for dummy reads.
    uint64_t otherSector() const {
        if (range_.flash_start != block_.address) return block_.address;
        const uint64_t beyond = range_.flash_start + range_.size() + kOtherSectorGap;
        if (!agent_.kind.dummy_reads) return beyond;
        // Past the last block there may be nothing to read.
        const uint64_t base = fd_get_base_address(block_.bi);
        return beyond - base < fd_f2_device_size(block_.bi) ? beyond : base;
    }

    bool writeDataBlock(einfo* e) const {
        const auto put = [&](int32_t offset, uint64_t value) {
            const uint64_t address = uint64_t{dataBlockAddress()} + offset;
            if (!failed(e)) fd_target_write(block_.ti, address, 32, high32(value), e);
            if (!failed(e))
                fd_target_write(block_.ti, address + sizeof(uint32_t), 32, low32(value), e);
        };
        put(ppc::kUnlock2WordOffset, word(Unlock2));
        put(ppc::kProgramWordOffset, word(Program));
        return !failed(e);
    }

    Registers registersFor(cpu_family family) const {
        if (agent_.kind.data_block) return dataBlockRegisters();
        if (agent_.kind.fpu_commands) return fpuRegisters();
        switch (family) {
            case cpu_family::Arm: return thumbRegisters();
            case cpu_family::ColdFire: return coldFireRegisters();
            case cpu_family::Blackfin: return blackfinRegisters();
            case cpu_family::SuperH: return superHRegisters();
            default: return mipsAndPowerPCRegisters();
        }
    }

    Registers mipsAndPowerPCRegisters() const {
        return {{{"r1", range_.buffer_end, true},
                 {"r2", block_.unlock.u1, true},
                 {"r3", range_.flash_start, true},
                 {"r4", block_.unlock.u2, true},
                 {"r5", word(Unlock1)},
                 {"r7", word(Unlock2)},
                 {"r8", range_.buffer_start, true},
                 {"r9", otherSector(), true},
                 {"r10", either(word(WriteToBuffer), Program)},
                 {"r11", either(countWord(), EnterBypass)},
                 {"r12", either(word(ProgramBuffer), Exit1)},
                 {"r24", either(block_.busBufferBytes(), Exit2)}},
                "r3"};
    }

    Registers superHRegisters() const {
        return {{{"r1", range_.buffer_end, true},
                 {"r2", block_.unlock.u1, true},
                 {"r3", range_.flash_start, true},
                 {"r4", block_.unlock.u2, true},
                 {"r5", word(Unlock1)},
                 {"r7", word(Unlock2)},
                 {"r8", range_.buffer_start, true},
                 {"r10", either(word(WriteToBuffer), Program)},
                 {"r11", either(countWord(), EnterBypass)},
                 {"r12", either(word(ProgramBuffer), Exit1)},
                 {"r13", either(block_.busBufferBytes(), Exit2)}},
                "r3"};
    }

    Registers fpuRegisters() const {
        return {{{"r1", range_.buffer_end, true},
                 {"r2", block_.unlock.u1, true},
                 {"r3", range_.flash_start, true},
                 {"r4", block_.unlock.u2, true},
                 {"fpr5", word(Unlock1)},
                 {"fpr7", word(Unlock2)},
                 {"r8", range_.buffer_start, true},
                 {"r9", otherSector(), true},
                 {"fpr10", word(Program)},
                 {"fpr11", word(EnterBypass)},
                 {"fpr12", word(Exit1)},
                 {"fpr24", word(Exit2)}},
                "r3"};
    }

    Registers dataBlockRegisters() const {
        return {{{"r3", range_.flash_start, true},
                 {"r4", range_.buffer_start, true},
                 {"r5", range_.buffer_end, true},
                 {"r6", block_.unlock.u1, true},
                 {"r7", block_.unlock.u2, true},
                 {"r9", high32(word(Unlock1))},
                 {"r10", low32(word(Unlock1))},
                 {"sp", dataBlockAddress(), true}},
                "r3"};
    }

    Registers thumbRegisters() const {
        return {{{"R0", word(Program)},
                 {"R1", range_.buffer_start, true},
                 {"R2", block_.unlock.u1, true},
                 {"R3", range_.flash_start, true},
                 {"R4", block_.unlock.u2, true},
                 {"R5", word(Unlock1)},
                 {"R6", word(ReadStatus)},
                 {"R7", word(Unlock2)},
                 {"R8", range_.buffer_end, true},
                 {"R9", either(block_.word(kStatusReady), EnterBypass)},
                 {"R10", either(word(ProgramBuffer), Exit1)},
                 {"R11", either(block_.busBufferBytes(), Exit2)},
                 {"R12", countWord()},
                 {"R13", scratchAddress(), true},
                 {"R14", word(WriteToBuffer)}},
                "R3"};
    }

    Registers coldFireRegisters() const {
        return {{{"A0", block_.unlock.u1, true},
                 {"A1", block_.unlock.u2, true},
                 {"A2", range_.buffer_start, true},
                 {"A3", range_.buffer_end, true},
                 {"A4", range_.flash_start, true},
                 {"A5", otherSector(), true},
                 {"D0", word(Unlock1)},
                 {"D1", word(Unlock2)},
                 {"D2", either(word(WriteToBuffer), EnterBypass)},
                 {"D3", either(countWord(), Program)},
                 {"D4", either(word(ProgramBuffer), Exit1)},
                 {"D5", either(block_.busBufferBytes(), Exit2)}},
                "A4"};
    }

    Registers blackfinRegisters() const {
        return {{{"P0", block_.unlock.u1, true},
                 {"P1", block_.unlock.u2, true},
                 {"P2", range_.buffer_start, true},
                 {"P3", range_.size() / block_.wordBytes()},
                 {"P4", range_.flash_start, true},
                 {"R0", word(Unlock1)},
                 {"R1", word(Unlock2)},
                 {"R2", word(EnterBypass)},
                 {"R3", word(Program)},
                 {"R4", word(Exit1)},
                 {"R5", word(Exit2)}},
                "P4"};
    }

    const AmdBlock& block_;
    const AmdAgent& agent_;
    CopyRange range_;
    uint64_t agent_start_ = 0;
};

}  // namespace

void amd_copy_to_flash(uint64_t bi, int32_t number, uint64_t buf_start_addr, uint64_t buf_end_addr,
                       uint64_t flash_start_addr, einfo* e) {
    const auto block = AmdBlock::open(bi, number, e);
    if (!block) return;
    const TargetCpu cpu = get_cpu_family(block->ti);
    const std::optional<uint64_t> agent_start = agent_start_address(block->ti, e);
    if (!agent_start) return;
    AgentBuildBuffer buffer{};
    const AmdAgent agent = amd_select_agent(block->device_bits, cpu, block->chip, buffer);
    if (!agent) return report(e, EINFO_FAILED, kNoAgentText);

    const CopyRange range{buf_start_addr, buf_end_addr, flash_start_addr};
    if (!check_copy_range(*block, range, e)) return;
    if (!amd_unlock_block(*block, e)) return;
    // Chips left identifying themselves by the protection query would ignore the agent.
    block->reset(e);
    if (failed(e)) return;

    // A write buffer holds one aligned page.
    const uint32_t step = agent.kind.write_buffer ? block->busBufferBytes() : block->wordBytes();
    if (const auto body = program_edges(*block, range, {step, step}, amd_program_direct, e)) {
        AgentRun(*block, agent, *body, *agent_start).run(cpu.family, e);
    }
}
