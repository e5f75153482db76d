// The checksum of a block through the built library, by every agent and by reading.
#include <gmock/gmock.h>

#include <cstdio>
#include <map>
#include <string>

#include "agent_rig.h"
#include "support/flash_fixture.h"

namespace test::agents {
namespace {

// Bit by bit, sharing no table with the library.
uint32_t reference_crc(const Bytes& data) {
    uint32_t crc = UINT32_MAX;
    for (const uint8_t byte : data) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = crc & 1 ? crc >> 1 ^ 0xEDB88320 : crc >> 1;
    }
    return ~crc;
}

void fill(Rig& rig) {
    rig.target.flash.preload(0, random_bytes(rig.target.flash.size()));
}

// Gives the number of agent runs that it took.
size_t expect_right_crc(Rig& rig, int32_t number) {
    const BankRecord::Block block = rig.bank.block(number);
    rig.calls.clear();
    const Result<uint64_t> crc = rig.blockCrc(number);
    EXPECT_EQ(crc.error, Error{});
    EXPECT_EQ(crc.value, reference_crc(rig.target.flash.contents(block.offset, block.size)));
    EXPECT_TRUE(rig.target.breakpoints.empty());
    return rig.runs();
}

struct CrcCase {
    Cpu cpu;
    uint32_t load_bytes;
};

class EachCrcAgent : public testing::TestWithParam<CrcCase> {
protected:
    void SetUp() override { SKIP_UNLESS_RUNS(GetParam().cpu); }
};

TEST_P(EachCrcAgent, AgreesWithAnIndependentCrc) {
    const auto& [cpu, load_bytes] = GetParam();
    for (const uint32_t bus : {8, 16, 32, 64}) {
        for (const bool big_endian : cpu.bigEndianChoices()) {
            SCOPED_TRACE(std::to_string(bus) + (big_endian ? " bits, big" : " bits, little"));
            Rig rig(target_for(cpu, bus, kScs, big_endian), kScs);
            fill(rig);
            // The chips start out of read mode.
            rig.target.flash.write(0, bus / 8, 0x7070'7070'7070'7070 >> (64 - bus));
            const Bytes ram = rig.target.ram;
            rig.traceAgents();
            EXPECT_EQ(expect_right_crc(rig, 1), 1u);
            rig.expectRamUntouched(ram, rig.agentSize() + kKiB);

            const uint32_t load = cpu.name == kArmByteLoads.name && bus == 8 ? 1 : load_bytes;
            EXPECT_EQ(rig.target.flash.trace.size(), rig.bank.block(1).size / load);
        }
    }
}

TEST_P(EachCrcAgent, IsRightForABlockAtTheTopOfEitherHalfOfTheAddressSpace) {
    const Cpu& cpu = GetParam().cpu;
    for (const uint64_t top : {uint64_t{1} << 31, uint64_t{1} << 32}) {
        // There a MIPS core needs its TLB.
        if (cpu.isa == Isa::Mips && top > INT32_MAX + 1u) continue;
        // The byte loop serves only 8-bit banks.
        const uint32_t bus = cpu.name == kArmByteLoads.name ? 8 : 16;
        BoardSetup setup = target_for(cpu, bus, kAmd, cpu.bigEndianChoices().front());
        setup.flash_base = top - setup.bank.chip.bytes();
        Rig rig(setup, kAmd);
        fill(rig);
        EXPECT_EQ(expect_right_crc(rig, kLastBlock), 1u) << top;
    }
}

INSTANTIATE_TEST_SUITE_P(BlockCrc, EachCrcAgent,
                         testing::Values(CrcCase{kMips, 4}, CrcCase{kMipsVariant, 4},
                                         CrcCase{kPpc, 4}, CrcCase{kColdFire, 2}, CrcCase{kArm, 2},
                                         CrcCase{kArmByteLoads, 2}, CrcCase{kBlackfin, 2},
                                         CrcCase{kA64, 1}),
                         [](const auto& p) { return p.param.cpu.name; });

TEST(BlockCrc, ReadsTheBlockWhereNoAgentServes) {
    for (const Cpu& cpu : {kSuperH, kPpcVle, kUnknownCpu}) {
        Rig rig(cpu, 32, kAmd);
        fill(rig);
        EXPECT_EQ(expect_right_crc(rig, 2), 0u) << cpu.name;
    }
}

TEST(BlockCrc, UsesTheAgentOnlyForALargeBlockOfWholeLoads) {
    Rig rig(kBlackfin, 16, kAmd);
    fill(rig);
    // Each block lies in the flash, which is larger than the one region.
    rig.service.offer("f2_device_size", [&rig](const Value&) {
        return Fields().num("size", rig.target.flash.size());
    });
    const struct {
        uint32_t offset, size;
        size_t runs;
    } cases[] = {{0, 2048, 0}, {0, 2050, 1}, {0, 8193, 0}, {1, 4096, 0}};
    for (const auto& [offset, size, runs] : cases) {
        rig.bank.regions[0] = {offset, 0, 1, size};
        EXPECT_EQ(expect_right_crc(rig, 0), runs) << offset << " " << size;
    }
}

TEST(BlockCrc, UsesTheAgentOnlyWithABreakpointAndRamForItsTable) {
    Rig rig(kBlackfin, 16, kAmd);
    fill(rig);
    // 50 bytes of code, 2 of padding, then the table.
    constexpr uint32_t kNeeded = 52 + kKiB;
    const Bytes ram = rig.target.ram;
    for (const uint32_t bytes : {0u, kNeeded - 1, kNeeded, 0x8000'0000u}) {
        rig.reported_ram_bytes = bytes;
        EXPECT_EQ(expect_right_crc(rig, 1), bytes >= kNeeded ? 1u : 0u) << bytes;
    }
    rig.expectRamUntouched(ram, kNeeded);

    rig.fault = [](const HostCall& call) { return Error{call.name == "target_set_bp"}; };
    EXPECT_EQ(expect_right_crc(rig, 1), 0u);
}

TEST(BlockCrc, MakesItsHostCallsInTheUsualOrder) {
    Rig rig(kBlackfin, 16, kAmd);
    expect_right_crc(rig, 1);
    std::string names;
    for (const std::string& name : rig.callNames()) names += name + " ";
    EXPECT_THAT(
        names,
        testing::HasSubstr(
            "target_write f2_block_size get_target_ram_bytes get_agent_start_addr target_set_bp "
            "target_clear_bp target_writearray32 f2_block_address f2_block_size "
            "get_agent_start_addr "
            "get_cpu_string target_writearray16 target_set_bp target_regwrite "));
}

TEST(BlockCrc, ReportsEveryFailureOnTheWay) {
    const Error broken{9, "The probe is gone"};
    for (const char* name : {"target_writearray32", "target_writearray16", "target_run"}) {
        Rig rig(kBlackfin, 16, kAmd);
        rig.fault = [&](const HostCall& call) { return call.name == name ? broken : Error{}; };
        const Result<uint64_t> crc = rig.blockCrc(1);
        EXPECT_EQ(crc.error, broken) << name;
        EXPECT_EQ(crc.value, 0u);
    }

    Rig rig(kBlackfin, 32, kAmd);
    fill(rig);
    rig.instruction_limit = 100;
    EXPECT_EQ(rig.blockCrc(0).error, (Error{-1, "The target agent stalled"}));

    // By reading: the reset, the first chunk, and then the second fails.
    rig.reported_ram_bytes = 0;
    rig.failAccess(3, broken);
    const Result<uint64_t> partial = rig.blockCrc(0);
    EXPECT_EQ(partial.error, broken);
    EXPECT_EQ(partial.value, ~reference_crc(rig.target.flash.contents(0, 8 * kKiB)));

    rig.service.offer("target_readarray8",
                      [](const Value&) { return Fields().counted("data", Bytes(10)); });
    EXPECT_EQ(rig.blockCrc(0).error, (Error{-1, "Unable to read the flash at 0x10000000"}));
}

// Reading stops at the piece that came back short, and names it.
TEST(BlockCrc, NamesThePieceWhoseReadFailed) {
    Rig rig(kBlackfin, 32, kAmd);
    fill(rig);
    rig.reported_ram_bytes = 0;
    size_t pieces = 0;
    rig.service.offer("target_readarray8", [&](const Value& in) {
        const auto bytes = static_cast<size_t>(in["size"].num());
        return Fields().counted("data", Bytes(++pieces == 2 ? bytes / 2 : bytes));
    });
    ASSERT_GT(rig.bank.block(1).size, 8 * kKiB);
    char text[64];
    std::snprintf(text, sizeof text, "Unable to read the flash at 0x%.8llx",
                  static_cast<unsigned long long>(rig.blockAddress(1) + 8 * kKiB));
    EXPECT_EQ(rig.blockCrc(1).error, (Error{-1, text}));
    EXPECT_EQ(pieces, 2u);
}

// A 32-bit core's registers cannot hold 2^32: the block that ends there ends at 0 for it.
TEST(BlockCrc, GivesA32BitAgentAnEndThatItsRegistersHold) {
    for (const Cpu& cpu : {kArm, kColdFire, kMips, kPpc, kBlackfin}) {
        BoardSetup setup = target_for(cpu, 16, kAmd, cpu.bigEndianChoices().front());
        setup.flash_base = (uint64_t{1} << 32) - setup.bank.chip.bytes();
        Rig rig(setup, kAmd);
        std::map<std::string, uint64_t> given;
        rig.service.offer("target_regwrite", [&](const Value& in) {
            given[in["regname"].str()] = in["data"].lnum();
            rig.target.setReg(in["regname"].str(), in["data"].lnum());
            return Fields();
        });
        rig.service.offer("target_run", [&](const Value&) {
            rig.target.setReg("pc", rig.target.breakpoints.begin()->second);
            return Fields().record("einfo", Fields().num("id", 0));
        });
        EXPECT_EQ(rig.blockCrc(kLastBlock).error, Error{}) << cpu.name;
        ASSERT_FALSE(given.empty()) << cpu.name;
        for (const auto& [name, value] : given) {
            EXPECT_LE(value, UINT32_MAX) << cpu.name << " " << name;
        }
    }
}

// The checksum of nothing would pass for that of a block that was never read.
TEST(BlockCrc, OfABlockWithoutASizeFails) {
    DetectedBoard unoffered(BoardSetup{}, {}, {"f2_block_size"});
    EXPECT_EQ(unoffered.blockCrc(1).error, (Error{-1, "Block 1 has no size"}));

    DetectedBoard empty{BoardSetup{}};
    empty.service.offer("f2_block_size", [](const Value&) { return Fields().num("size", 0); });
    EXPECT_EQ(empty.blockCrc(2).error, (Error{-1, "Block 2 has no size"}));
}

}  // namespace
}  // namespace test::agents
