// Ranges that reach past the block or the flash that a request names: refused before the first bus
// cycle, on a bus where RAM follows the flash and on one that repeats the flash after itself.
#include <gmock/gmock.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>

#include "agent_rig.h"
#include "support/flash_fixture.h"

namespace test::agents {
namespace {

constexpr uint32_t kBlockBytes = 8 * kKiB;
constexpr uint32_t kFlashBytes = (kLastBlock + 1) * kBlockBytes;
const uint64_t kFlashBase = BoardSetup{}.flash_base;
constexpr int32_t kUnknownBlock = 99;
constexpr int32_t kLockedBlock = 6;
// Clear of the bytes that a range past the flash would reach in the RAM after it.
constexpr uint32_t kAgentOffset = 16 * kKiB;

enum class Request { Direct, Copy };

struct CommandSetCase {
    const char* name;
    Cpu cpu;
    uint32_t traits;
    Request request;
    // Direct programming on `scs` goes by the bank alone: the block is not used.
    bool bound_by_block = true;
};

const CommandSetCase kCommandSets[] = {
    {"AmdDirect", kSuperH, kAmd | kBuffer, Request::Direct},
    {"AmdCopy", kSuperH, kAmd | kBuffer, Request::Copy},
    {"ScsDirect", kBlackfin, kScs, Request::Direct, false},
    {"ScsCopy", kBlackfin, kScs, Request::Copy},
    {"M5mCopy", kSuperH, kM5m, Request::Copy},
};

struct Range {
    const char* name;
    int32_t block;
    uint64_t address;
    uint32_t bytes;
    // The range lies in the flash, so that only the block can refuse it.
    bool in_flash = false;
};

const Range kRanges[] = {
    {"PastTheLastBlock", kLastBlock, kFlashBase + uint64_t{kLastBlock} * kBlockBytes,
     kBlockBytes + 2},
    {"AtTheEndOfTheFlash", kLastBlock, kFlashBase + kFlashBytes, 4},
    {"BeforeTheFlash", 0, kFlashBase - 2, 4},
    {"OverTheTopOfTheAddressSpace", kLastBlock, UINT64_MAX - 3, 8},
    {"IntoALockedBlock", kLockedBlock - 1, kFlashBase + uint64_t{kLockedBlock} * kBlockBytes - 64,
     128, true},
    {"InABlockTheHostDoesNotKnow", kUnknownBlock, kFlashBase, 4, true},
};

std::string outside_block(const Range& range, uint64_t block_address, uint32_t block_bytes) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "The %u bytes at 0x%08llx are not inside block %d (0x%08llx, %u bytes)",
                  range.bytes, static_cast<unsigned long long>(range.address), range.block,
                  static_cast<unsigned long long>(block_address), block_bytes);
    return text;
}

std::string outside_flash(const Range& range) {
    return outside_flash_text(range.bytes, range.address, kFlashBase, kFlashBytes);
}

enum class Bus { RamAfterFlash, MirroredFlash };

struct RangeCase {
    CommandSetCase set;
    Bus bus;
};

std::string name_of(const RangeCase& row) {
    return std::string(row.set.name) +
           (row.bus == Bus::RamAfterFlash ? "RamAfterFlash" : "MirroredFlash");
}

void PrintTo(const RangeCase& row, std::ostream* out) {
    *out << name_of(row);
}

class ProgramRange : public testing::TestWithParam<RangeCase> {
protected:
    void SetUp() override {
        if (!can_run(GetParam().set.cpu.isa)) GTEST_SKIP() << "no emulator for this processor";
    }

    std::unique_ptr<Rig> makeRig() const {
        const CommandSetCase& set = GetParam().set;
        BoardSetup setup = target_for(set.cpu, 16, set.traits, false);
        if (GetParam().bus == Bus::RamAfterFlash) {
            setup.ram_base = kFlashBase + kFlashBytes;
        } else {
            setup.flash_images = 2;
        }
        auto rig = std::make_unique<Rig>(setup, set.traits);
        rig->agent_address = setup.ram_base + kAgentOffset;
        return rig;
    }

    Error request(Rig& rig, int32_t block, uint64_t address, const Bytes& data) const {
        if (GetParam().set.request == Request::Direct) {
            return rig.programDirect(block, address, data);
        }
        return rig.programByAgent(block, address, data);
    }
};

TEST_P(ProgramRange, OutsideTheBlockOrTheFlashWritesNothing) {
    const CommandSetCase& set = GetParam().set;
    for (const Range& range : kRanges) {
        if (range.in_flash && !set.bound_by_block) continue;
        SCOPED_TRACE(range.name);
        const std::unique_ptr<Rig> board = makeRig();
        Rig& rig = *board;
        const Bytes flash = random_bytes(kFlashBytes, 3);
        rig.target.flash.preload(0, flash);
        if (rig.target.setup.bank.chip.protection != Protection::None) {
            rig.target.flash.setLock(kLockedBlock, Lock::Dynamic);
        }
        const Bytes data = random_bytes(range.bytes, 4);
        // As a copy would leave it, so that only a write by the service can change it.
        rig.target.loadRam(rig.bufferAddress(), data);
        const Bytes ram = rig.target.ram;

        const Error error = request(rig, range.block, range.address, data);
        const BankRecord::Block block = rig.bank.block(range.block);
        const std::string expected =
            set.bound_by_block ? outside_block(range, rig.blockAddress(range.block), block.size)
                               : outside_flash(range);
        EXPECT_EQ(error, (Error{-1, expected}));
        const auto access = std::find_if(rig.calls.begin(), rig.calls.end(), [](const auto& call) {
            return call.name.starts_with("target_");
        });
        EXPECT_TRUE(access == rig.calls.end()) << "the service called " << access->name;
        // A chip left waiting for its data would take the reset command for it.
        EXPECT_EQ(rig.reset(range.block), kNoError);
        EXPECT_TRUE(rig.target.flash.contents() == flash);
        EXPECT_TRUE(rig.target.ram == ram);
    }
}

TEST_P(ProgramRange, ThatIsEmptySucceedsAnywhere) {
    const std::unique_ptr<Rig> board = makeRig();
    Rig& rig = *board;
    EXPECT_EQ(request(rig, kLastBlock, kFlashBase + kFlashBytes + kBlockBytes, {}), kNoError);
    EXPECT_EQ(take_bus_writes(rig), "");
}

TEST_P(ProgramRange, ThatFillsTheLastBlockIsProgrammed) {
    const std::unique_ptr<Rig> board = makeRig();
    Rig& rig = *board;
    const Bytes data = random_bytes(kBlockBytes);
    EXPECT_EQ(request(rig, kLastBlock, rig.blockAddress(kLastBlock), data), kNoError);
    EXPECT_TRUE(rig.target.flash.contents(kLastBlock * kBlockBytes, kBlockBytes) == data);
}

std::vector<RangeCase> range_cases() {
    std::vector<RangeCase> cases;
    for (const CommandSetCase& set : kCommandSets) {
        for (const Bus bus : {Bus::RamAfterFlash, Bus::MirroredFlash}) cases.push_back({set, bus});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Requests, ProgramRange, testing::ValuesIn(range_cases()),
                         [](const auto& row) { return name_of(row.param); });

// The block is not what bounds direct programming on `scs`: a range may run on into the next one.
TEST(ScsProgramDirect, CrossesIntoTheNextBlock) {
    Rig rig(kBlackfin, 16, kScs);
    const Bytes data = random_bytes(128);
    const uint32_t offset = 2 * kBlockBytes - 64;
    EXPECT_EQ(rig.programDirect(1, kFlashBase + offset, data), kNoError);
    EXPECT_TRUE(rig.target.flash.contents(offset, 128) == data);
}

}  // namespace
}  // namespace test::agents
