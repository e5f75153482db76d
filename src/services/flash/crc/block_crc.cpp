#include "services/flash/crc/block_crc.h"

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <vector>

#include "services/flash/agents/catalogue.h"
#include "services/flash/crc/crc32.h"
#include "services/flash/driver_jedec/agent_copy.h"
#include "services/flash/driver_jedec/cpu_family.h"
#include "services/flash/driver_jedec/driver_jedec.h"
#include "services/flash/driver_jedec/flash_bank.h"
#include "services/flash/driver_jedec/host_calls.h"

namespace {

// Up to this size, reading a block costs less than sending the table.
constexpr uint32_t kSmallBlockBytes = 2048;
constexpr uint32_t kReadChunkBytes = 8192;
constexpr uint32_t kWordBytes = sizeof(uint32_t);

struct CrcAgent {
    const AgentImage* image = nullptr;
    uint32_t load_bytes = 0;
};

CrcAgent select_agent(uint64_t bi, uint64_t ti, TargetCpu cpu) {
    const auto in_target_order = [ti](const CrcImages& images) {
        return fd_is_big_endian(ti) ? &images.big_endian : &images.little_endian;
    };
    const bool byte_loads =
        cpu.subtype == cpu_subtype::ArmByteLoads || cpu.subtype == cpu_subtype::ArmFixedChipSelects;
    switch (cpu.family) {
        case cpu_family::Mips:
        case cpu_family::MipsVariant: return {in_target_order(mips::kCrc), 4};
        case cpu_family::PowerPC: return {in_target_order(ppc::kCrc), 4};
        case cpu_family::ColdFire: return {&coldfire::kCrc, 2};
        case cpu_family::Arm:
            if (byte_loads && fd_get_device_bits(bi) == 8) return {&thumb::kCrcByBytes, 1};
            return {in_target_order(thumb::kCrc), 2};
        case cpu_family::Blackfin: return {in_target_order(blackfin::kCrc), 2};
        case cpu_family::Arm64: return {&a64::kCrc, 1};
        default: return {};
    }
}

struct CrcRun {
    uint64_t table = 0;
    uint64_t start = 0;
    uint32_t size = 0;
};

// Gives the name of the register that holds the running value afterwards.
const char* run_crc_agent(uint64_t ti, cpu_family family, const CrcAgent& agent, const CrcRun& in,
                          einfo* e) {
    // A block at the top of a 32-bit address space ends at 0; no register could hold 2^32.
    const uint64_t end = in.start + in.size - 1 == UINT32_MAX ? 0 : in.start + in.size;
    const auto run = [&](const char* result, std::initializer_list<agent_reg> registers) {
        agent.image->run(ti, {registers.begin(), registers.size()}, nullptr, e);
        return result;
    };
    switch (family) {
        case cpu_family::ColdFire:
            return run("d0", {{"d0", kCrc32Start},
                              {"d3", UINT8_MAX},
                              {"a0", in.table, true},
                              {"a1", in.start, true},
                              {"a2", end, true}});
        case cpu_family::Arm:
            return run("r3", {{"r0", in.table, true},
                              {"r1", in.start, true},
                              {"r2", end, true},
                              {"r3", kCrc32Start},
                              {"r6", UINT8_MAX}});
        case cpu_family::Blackfin:
            return run("R3", {{"P1", in.table, true},
                              {"P0", in.start, true},
                              {"P3", in.size / agent.load_bytes},
                              {"R3", kCrc32Start}});
        case cpu_family::Arm64:
            return run("r0",
                       {{"r0", in.start, true}, {"r1", in.size, true}, {"r2", in.table, true}});
        default:
            return run("r3", {{"r1", in.table, true},
                              {"r3", kCrc32Start},
                              {"r4", in.start, true},
                              {"r5", in.start + in.size - agent.load_bytes, true}});
    }
}

bool suits_agent(uint32_t block_bytes, const CrcAgent& agent) {
    return block_bytes > kSmallBlockBytes && block_bytes <= INT32_MAX &&
           block_bytes % agent.load_bytes == 0;
}

// Where the table goes. None when the agent cannot or need not serve such a block on this target.
std::optional<uint64_t> place_table(uint64_t ti, uint32_t block_bytes, const CrcAgent& agent) {
    if (agent.image == nullptr) return std::nullopt;
    const uint32_t ram_bytes = fd_get_target_ram_bytes(ti);
    if (!suits_agent(block_bytes, agent)) return std::nullopt;
    const uint64_t agent_start = fd_get_agent_start_addr(ti);
    if (agent_start == kInvalidAddress) return std::nullopt;
    const uint64_t table =
        (agent_start + agent.image->size + kWordBytes - 1) / kWordBytes * kWordBytes;
    if (ram_bytes < table - agent_start + sizeof crc32_table ||
        !can_break_at(ti, agent_start, agent.image->instruction_bits)) {
        return std::nullopt;
    }
    return table;
}

// Reads the block in pieces and checksums them. The host is asked for the block's address for
// each piece, and each piece must lie in the flash.
uint32_t crc_by_reading(uint64_t bi, int32_t block, const BlockExtent& extent, einfo* e) {
    const uint64_t ti = fd_get_ti(bi);
    // The checksum of nothing would pass for that of a block never read.
    if (extent.block.size == 0) report(e, EINFO_FAILED, "Block %d has no size", block);
    uint32_t crc = kCrc32Start;
    std::vector<uint8_t> chunk;
    for (uint64_t offset = 0; offset < extent.block.size; offset += chunk.size()) {
        chunk.resize(std::min<uint64_t>(extent.block.size - offset, kReadChunkBytes));
        const uint64_t address = fd_f2_block_address(bi, block);
        if (address == kInvalidAddress) {
            report(e, EINFO_FAILED, "Block %d has no address", block);
            return crc;
        }
        if (!range_inside(extent.flash, {address + offset, chunk.size()}, e)) return crc;
        if (fd_target_readarray8(ti, address + offset, chunk, e) < chunk.size()) {
            // What the buffer still holds of the chunk before could make a wrong block look right.
            report(e, EINFO_FAILED, "Unable to read the flash at 0x%.8I64x", address + offset);
        }
        if (failed(e)) return crc;
        crc = crc32_update(crc, chunk);
    }
    return ~crc;
}

}  // namespace

uint32_t jedec_block_crc(uint64_t bi, int32_t block, einfo* e) {
    const uint64_t ti = fd_get_ti(bi);
    const TargetCpu cpu = get_cpu_family(ti);
    const CrcAgent agent = select_agent(bi, ti, cpu);
    // Before the reset, which is already an access to the block.
    const std::optional<BlockExtent> extent = block_inside_flash(bi, block, e);
    if (!extent) return 0;
    jedec_reset_block(bi, block, nullptr);

    const std::optional<uint64_t> table = place_table(ti, fd_f2_block_size(bi, block), agent);
    if (!table) return crc_by_reading(bi, block, *extent, e);
    fd_target_writearray32(ti, *table, crc32_table, false, true, e);
    if (failed(e)) return 0;

    const CrcRun run{*table, fd_f2_block_address(bi, block), fd_f2_block_size(bi, block)};
    // The host may describe the block otherwise than it did a moment ago.
    if (!range_inside(extent->flash, {run.start, run.size}, e)) return 0;
    if (run.start == kInvalidAddress || run.start % agent.load_bytes != 0 ||
        !suits_agent(run.size, agent)) {
        return crc_by_reading(bi, block, *extent, e);
    }
    const char* result = run_crc_agent(ti, cpu.family, agent, run, e);
    if (failed(e)) return 0;
    return ~static_cast<uint32_t>(fd_target_regread(ti, result, e));
}

uint32_t block_crc_by_reading(uint64_t bi, int32_t block, einfo* e) {
    const std::optional<BlockExtent> extent = block_inside_flash(bi, block, e);
    return extent ? crc_by_reading(bi, block, *extent, e) : 0;
}
