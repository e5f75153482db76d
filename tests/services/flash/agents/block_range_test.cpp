// Requests on a whole block, for blocks that the host describes past the end of the flash, and
// requests for nothing at all.
#include <gmock/gmock.h>

#include <functional>
#include <string>

#include "agent_rig.h"
#include "support/flash_fixture.h"

namespace test::agents {
namespace {

constexpr uint32_t kBlockBytes = 8 * kKiB;
constexpr uint32_t kFlashBytes = (kLastBlock + 1) * kBlockBytes;
const uint64_t kFlashBase = BoardSetup{}.flash_base;
// More reads than any block of this flash takes: a request past them reads on without a bound.
constexpr size_t kReadsOfTheFlash = kFlashBytes / (8 * kKiB) + 1;

// What the host tells of one block, in place of what the bank holds.
struct DescribedBlock {
    const char* name;
    int32_t block;
    uint64_t address;
    uint32_t bytes;
};

const DescribedBlock kBlocksPastTheEnd[] = {
    {"RunsPastTheEnd", kLastBlock, kFlashBase + kLastBlock* kBlockBytes, 2 * kBlockBytes},
    {"StartsAtTheEnd", 3, kFlashBase + kFlashBytes, kBlockBytes},
    {"HoldsAllOfTheAddressSpaceThatAWordCanCount", 0, kFlashBase, UINT32_MAX - 7},
    {"WrapsRoundToAddressZero", 2, UINT64_MAX - kBlockBytes + 1, 2 * kBlockBytes},
};

std::string outside_flash(const DescribedBlock& block) {
    return outside_flash_text(block.bytes, block.address, kFlashBase, kFlashBytes);
}

void describe(Rig& rig, const DescribedBlock& described) {
    rig.service.offer("f2_block_address", [&rig, described](const Value& in) {
        const int32_t block = static_cast<int32_t>(in["block"].num());
        return Fields().address(
            "address", block == described.block ? described.address : rig.blockAddress(block));
    });
    rig.service.offer("f2_block_size", [&rig, described](const Value& in) {
        const int32_t block = static_cast<int32_t>(in["block"].num());
        return Fields().num(
            "size", block == described.block ? described.bytes : rig.bank.block(block).size);
    });
}

struct BlockRequest {
    const char* name;
    uint32_t traits;
    std::function<Error(Rig&, int32_t)> send;
    // A poll, which needs an erase started.
    bool polls = false;
};

Error crc_by_agent(Rig& rig, int32_t block) {
    return rig.blockCrc(block).error;
}

Error crc_by_reading(Rig& rig, int32_t block) {
    rig.reported_ram_bytes = 0;
    return rig.blockCrc(block).error;
}

Error erase_start(Rig& rig, int32_t block) {
    return rig.startBlockErase(block);
}

Error erase_done(Rig& rig, int32_t block) {
    const Result<bool> done = rig.blockEraseDone(block);
    EXPECT_TRUE(done.value) << "a refused poll is over";
    return done.error;
}

const BlockRequest kBlockRequests[] = {
    {"CrcByAgent", kScs, crc_by_agent},
    {"CrcByReading", kScs, crc_by_reading},
    {"ScsEraseStart", kScs, erase_start},
    {"ScsEraseDone", kScs, erase_done, true},
    {"AmdEraseStart", kAmd, erase_start},
    {"AmdEraseDone", kAmd, erase_done, true},
    {"M5mEraseStart", kM5m, erase_start},
    {"M5mEraseDone", kM5m, erase_done, true},
    {"AmdStatusEraseDone", kAmd | kNoDataPolling | kStatusAfterBuffer, erase_done, true},
};

TEST(BlockPastTheFlash, IsRefusedBeforeAnyBusCycle) {
    for (const BlockRequest& request : kBlockRequests) {
        for (const DescribedBlock& described : kBlocksPastTheEnd) {
            SCOPED_TRACE(std::string(request.name) + " " + described.name);
            Rig rig(kBlackfin, 16, request.traits);
            rig.bank.erase_timeout_s = 10;
            describe(rig, described);
            // Without the bound, the reads would go on for minutes.
            size_t accesses = 0;
            rig.fault = [&accesses](const HostCall&) {
                return ++accesses > kReadsOfTheFlash ? Error{9, "Too many accesses"} : Error{};
            };
            EXPECT_EQ(request.send(rig, described.block), (Error{-1, outside_flash(described)}));
            EXPECT_EQ(accesses, 0u);
            EXPECT_EQ(rig.bank.timed_block, BankRecord::kNoBlock);
        }
    }
}

// A host may answer otherwise than it did a moment ago: what the checksum reads or hands to the
// agent stays inside the flash all the same.
TEST(BlockPastTheFlash, IsRefusedWhenTheHostsAnswerChanges) {
    SKIP_UNLESS_RUNS(kBlackfin);
    const struct {
        const char* name;
        Error (*send)(Rig&, int32_t);
        DescribedBlock later;
    } cases[] = {
        {"ByAgent", crc_by_agent, {"Longer", 6, kFlashBase + 6 * kBlockBytes, 4 * kBlockBytes}},
        {"ByReading", crc_by_reading, {"Elsewhere", 6, kFlashBase + kFlashBytes, kBlockBytes}},
    };
    for (const auto& [name, send, later] : cases) {
        SCOPED_TRACE(name);
        Rig rig(kBlackfin, 16, kScs);
        // From the reset of the block on.
        rig.on_call = [&rig, later](const HostCall& call) {
            if (call.name == "target_write") describe(rig, later);
        };
        EXPECT_EQ(send(rig, later.block), (Error{-1, outside_flash(later)}));
        EXPECT_EQ(rig.runs(), 0u);
        EXPECT_THAT(rig.callNames(), testing::Not(testing::Contains("target_readarray8")));
    }
}

// The last block, which ends where the flash does, is no block past it.
TEST(BlockPastTheFlash, EndsWhereTheFlashDoes) {
    SKIP_UNLESS_RUNS(kBlackfin);
    for (const BlockRequest& request : kBlockRequests) {
        SCOPED_TRACE(request.name);
        Rig rig(kBlackfin, 16, request.traits);
        rig.bank.erase_timeout_s = 10;
        if (request.polls) {
            ASSERT_EQ(rig.startBlockErase(kLastBlock), kNoError);
        }
        rig.target.flash.settle();
        EXPECT_EQ(request.send(rig, kLastBlock), kNoError);
    }
}

// Nothing to program is programmed at once, wherever it would have gone and whatever the chips
// or the processor: the chips are not even told to expect data.
TEST(EmptyRequest, MakesNoBusCycle) {
    const struct {
        const char* name;
        Cpu cpu;
        uint32_t traits;
    } banks[] = {
        {"AmdWords", kSuperH, kAmd},
        {"AmdBypass", kSuperH, kAmd | kBypass},
        {"AmdBuffer", kSuperH, kAmd | kBuffer},
        {"ScsWords", kBlackfin, kScs},
        {"ScsBuffer", kBlackfin, kScs | kBuffer},
        {"M5m", kSuperH, kM5m},
        {"M5mWithoutAgent", kBlackfin, kM5m},
    };
    for (const auto& [name, cpu, traits] : banks) {
        SCOPED_TRACE(name);
        Rig rig(cpu, 8, traits);
        rig.target.flash.tracing = true;
        const uint64_t address = rig.blockAddress(2) + 2;
        if (!(traits & kM5m)) {
            EXPECT_EQ(rig.programDirect(2, address, {}), kNoError);
        }
        EXPECT_EQ(rig.copyToFlash(2, rig.bufferAddress(), rig.bufferAddress(), address), kNoError);
        EXPECT_THAT(rig.target.flash.trace, testing::IsEmpty());
        EXPECT_THAT(rig.callNames(),
                    testing::Not(testing::Contains(testing::StartsWith("target_"))));
    }
}

}  // namespace
}  // namespace test::agents
