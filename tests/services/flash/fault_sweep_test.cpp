// A whole programming run that goes wrong at each of its steps in turn.
#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "support/cpus/cpu.h"
#include "support/flash_fixture.h"
#include "support/temp_dir.h"

namespace test {
namespace {

constexpr int32_t kBlock = 2;
constexpr uint32_t kChipBlockBytes = 4 * kKiB;
constexpr uint32_t kBlocks = 16;
constexpr size_t kDirectBytes = 40;

// Each sweep is cut into this many parts, each of which fails every kSweepParts-th step, so that
// a part stays well within the time limit of a test on a loaded machine.
constexpr size_t kSweepParts = 4;

// A chip that lost a command never answers the poll that follows. Rather than let the driver wait
// seconds for each such n, the host fails the poll after this many reads.
constexpr size_t kHopelessPoll = 300;

constexpr const char* kDatabase = R"(jedec_chips {
    amd { name = "amd"; mid = 1; did = 0x22C4 }
    amd_status {
        name = "amd"; mid = 1; did = 0x22C6; sr_after_buffer_program = yes
        command_set { type = "amd"; unlock_bypass = yes; dq_poll = no; buf_size = 32 }
    }
    amd_swapped_status {
        name = "amd"; mid = 1; did = 0x22C8; byte_swap = yes
        geometry { all { count = 16; size = 4096 } }
        command_set { type = "amd"; unlock_bypass = yes; dq_poll = no; protection_model = 8 }
    }
    amd_swapped {
        name = "amd"; mid = 1; did = 0x22C7; byte_swap = yes
        geometry { all { count = 16; size = 4096 } }
        command_set { type = "amd"; unlock_bypass = yes; protection_model = 8 }
    }
    scs { name = "scs"; mid = 0x89; did = 0x18; erase_low_voltage_sr_mask = 8 }
    m5m {
        name = "m5m"; mid = 0x1C; did = 0xA1; erase_timeout_s = 20
        geometry { all { count = 16; size = 4096 } }
        command_set { type = "m5m" }
    }
})";

struct Scenario {
    const char* name = nullptr;
    DataSheet chip;
    Isa isa = Isa::None;
    const char* cpu_string = nullptr;
    uint32_t chips = 1;
    bool swapped_lanes = false;
    // No agent serves the bank. The host, which does not know how much RAM the target has, can
    // still select the chip, and programs it all directly.
    bool direct_only = false;
};

// One part of the sweep of a scenario.
struct SweepPart {
    Scenario scenario;
    size_t part = 0;
};

void PrintTo(const SweepPart& sweep, std::ostream* out) {
    *out << sweep.scenario.name << "Part" << sweep.part + 1 << "of" << kSweepParts;
}

DataSheet amd(uint32_t buffer_bytes, Protection protection) {
    return {.buffer_bytes = buffer_bytes, .protection = protection, .unlock_bypass = true};
}

// Without a query table, so that the database tells of the bytes crossed on the bus.
DataSheet amd_without_query(uint32_t device, uint32_t buffer_bytes) {
    DataSheet chip = amd(buffer_bytes, Protection::Advanced);
    chip.device = device;
    chip.query.reset();
    return chip;
}

// Erases end in the status register, not in the data. It answers one read per request.
DataSheet amd_with_status_register(DataSheet chip, uint32_t device) {
    chip.device = device;
    chip.status_register = chip.status_once_per_request = chip.status_reserved_bit_set = true;
    return chip;
}

// Chips with a write buffer answer its command with their extended status, and read the array
// after a buffer that failed.
DataSheet scs(uint32_t buffer_bytes, Protection protection) {
    return {.command_set = CommandSet::Scs,
            .manufacturer = 0x89,
            .device = 0x18,
            .buffer_bytes = buffer_bytes,
            .protection = protection,
            .extended_status_for_buffer = buffer_bytes != 0,
            .array_after_failed_buffer = buffer_bytes != 0};
}

const Scenario kScenarios[] = {
    {"AmdWords", amd(0, Protection::Advanced), Isa::Blackfin, "blackfin"},
    {"AmdBuffers", amd(32, Protection::Advanced), Isa::SuperH, "id1100"},
    {"AmdStatusRegister", amd_with_status_register(amd(32, Protection::Advanced), 0x22C6),
     Isa::Thumb, "ARM7TDMI-S"},
    {"AmdCrossedBytes", amd_without_query(0x22C7, 0), Isa::SuperH, "id1100", 2, true},
    {"AmdCrossedBytesStatusRegister", amd_with_status_register(amd_without_query(0, 0), 0x22C8),
     Isa::SuperH, "id1100", 2, true, true},
    {"ScsWords", scs(0, Protection::InstantLock), Isa::Blackfin, "blackfin"},
    {"ScsBuffersOnArm", scs(32, Protection::LockBits), Isa::Thumb, "ARM7TDMI-S", 2},
    {"M5m",
     {.command_set = CommandSet::Scs, .manufacturer = 0x1C, .device = 0xA1, .query = std::nullopt},
     Isa::SuperH,
     "id1100"},
};

std::vector<SweepPart> sweep_parts() {
    std::vector<SweepPart> parts;
    for (const Scenario& scenario : kScenarios) {
        for (size_t part = 0; part < kSweepParts; ++part) parts.push_back({scenario, part});
    }
    return parts;
}

uint32_t crc32_of(std::span<const uint8_t> bytes) {
    uint32_t crc = UINT32_MAX;
    for (const uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = crc >> 1 ^ (crc & 1 ? 0xEDB88320 : 0);
    }
    return ~crc;
}

class FaultSweep : public testing::TestWithParam<SweepPart> {
protected:
    void SetUp() override {
        if (!can_run(scenario.isa)) GTEST_SKIP() << "no emulator for this processor";
        setup.bank.chip.regions = {{kBlocks, kChipBlockBytes}};
        database.write("flash/flash_chips_jedec.odb", kDatabase);
        // All-ones bytes and a partial last buffer are where a read-back sees least.
        std::fill_n(data.begin() + 30, 4, 0xFF);
        std::fill_n(expected.begin() + offset, block_bytes, 0xFF);
        std::copy(data.begin(), data.end(), expected.begin() + offset);
    }

    void prepare(Board& board) const {
        board.recording = false;
        board.instruction_limit = 200'000;
        if (scenario.direct_only) board.reported_ram_bytes = 0;
        board.target.flash.preload(0, old_contents);
        if (scenario.chip.protection != Protection::None) {
            board.target.flash.setLock(kBlock, Lock::Dynamic);
        }
    }

    // What a careful host does. True when it ends up believing that the flash is right.
    bool program(Board& board) const try {
        const Detection found = board.findChipInDb(board.detect(), {database.path()});
        if (!found.algorithms_selected || !found.geometry_selected || !board.driverValid().valid) {
            return false;
        }
        const uint64_t address = board.blockAddress(kBlock);
        const bool m5m = !scenario.chip.query && scenario.chip.command_set == CommandSet::Scs;
        const size_t direct = scenario.direct_only ? data.size() : m5m ? 0 : kDirectBytes;
        if (board.erase(kBlock, 30) || !refusesRangePastTheBlock(board, m5m) ||
            (direct > 0 && board.programDirect(kBlock, address, std::span(data).first(direct))) ||
            (direct < data.size() &&
             board.programByAgent(kBlock, address + direct, std::span(data).subspan(direct)))) {
            return false;
        }
        const Result<uint64_t> crc = board.blockCrc(kBlock);
        return !crc.error &&
               crc.value == crc32_of(std::span(expected).subspan(offset, block_bytes));
    } catch (const ProtocolError&) {
        if (!board.service.link().dropped()) throw;
        return false;
    }

    // A range that runs on into the next block programs neither, whatever state the chips are in.
    bool refusesRangePastTheBlock(Board& board, bool m5m) const {
        const uint64_t across = board.blockAddress(kBlock + 1) - 4;
        const Bytes bytes = test_data(8, 5);
        // Direct programming on scs may run from one block into the next.
        const bool direct = !m5m && scenario.chip.command_set == CommandSet::Amd;
        const Error by_direct = direct ? board.programDirect(kBlock, across, bytes) : Error{};
        const Error by_agent = board.programByAgent(kBlock, across, bytes);
        const bool refused = bool(by_direct) == direct && by_agent;
        EXPECT_TRUE(refused) << by_direct << "; " << by_agent;
        return refused;
    }

    void expectNoHarm(const Board& board, bool believed) const {
        Bytes contents = board.target.flash.contents();
        if (!believed) std::copy_n(&expected[offset], block_bytes, &contents[offset]);
        EXPECT_TRUE(contents == expected) << (believed ? "believed in vain" : "another block hurt");
    }

    const Scenario& scenario = GetParam().scenario;
    BoardSetup setup{.bank = {scenario.chip, scenario.chips, scenario.swapped_lanes},
                     .isa = scenario.isa,
                     .cpu_string = scenario.cpu_string,
                     .ram_bytes = 8 * kKiB};
    const uint32_t block_bytes = kChipBlockBytes * scenario.chips;
    const uint32_t offset = kBlock * block_bytes;
    const Bytes old_contents = test_data(kBlocks * block_bytes, 7);
    Bytes data = test_data(204);
    Bytes expected = old_contents;
    const TempDir database;
    const Library library = flash_library();
};

TEST_P(FaultSweep, AnyTargetAccessMayFail) {
    for (size_t n = 1 + GetParam().part; !HasFailure(); n += kSweepParts) {
        Board board(library, setup);
        prepare(board);
        size_t accesses = 0;
        std::string failed_call;
        size_t reads_in_a_row = 0;
        board.fault = [&](const HostCall& call) {
            reads_in_a_row = call.name == "target_read" ? reads_in_a_row + 1 : 0;
            if (reads_in_a_row > kHopelessPoll) return kAccessFailed;
            if (++accesses != n) return kNoError;
            failed_call = call.name;
            return kAccessFailed;
        };
        const bool believed = program(board);
        SCOPED_TRACE("access " + std::to_string(n) + ": " + failed_call);
        expectNoHarm(board, believed);
        EXPECT_TRUE(board.target.breakpoints.empty() || failed_call == "target_clear_bp");
        if (accesses < n) {
            EXPECT_TRUE(believed) << "a run without a fault";
            break;
        }

        board.target.reset();
        EXPECT_TRUE(program(board)) << "the second run";
        expectNoHarm(board, true);
    }
}

TEST_P(FaultSweep, TheLinkMayDropAtAnyHostCall) {
    for (size_t n = 1 + GetParam().part; !HasFailure(); n += kSweepParts) {
        SCOPED_TRACE("host call " + std::to_string(n));
        Board board(library, setup);
        prepare(board);
        board.dropLinkAt(n);
        const bool believed = program(board);
        expectNoHarm(board, believed);
        EXPECT_NE(believed, board.service.link().dropped());
        if (believed) break;
    }
}

INSTANTIATE_TEST_SUITE_P(CommandSets, FaultSweep, testing::ValuesIn(sweep_parts()),
                         testing::PrintToStringParamName());

}  // namespace
}  // namespace test
