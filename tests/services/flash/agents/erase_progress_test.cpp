// Erases as a host sees them: when they are judged, and how the bank's one erase timer goes from
// block to block.
#include <gmock/gmock.h>

#include <algorithm>
#include <string>
#include <vector>

#include "agent_rig.h"
#include "support/flash_fixture.h"

namespace test::agents {
namespace {

struct TimedSet {
    const char* name;
    uint32_t traits;
};

// The command sets that time their erases with the host's timer.
const TimedSet kTimedSets[] = {
    {"AmdDataPolling", kAmd},
    {"AmdStatusRegister", kAmd | kNoDataPolling | kStatusAfterBuffer},
    {"M5m", kM5m},
};

// Two chips side by side, with a block of data in each block.
Rig& prepared(Rig& rig) {
    rig.bank.erase_timeout_s = 5;
    rig.target.flash.preload(0, Bytes(rig.target.flash.size()));
    rig.target.flash.tracing = true;
    return rig;
}

// Runs `check` on a prepared rig of each command set in kTimedSets, with its traits.
template <typename Check>
void on_each_timed_set(Check check) {
    for (const auto& [name, traits] : kTimedSets) {
        SCOPED_TRACE(name);
        Rig rig(kBlackfin, 32, traits);
        check(prepared(rig), traits);
    }
}

bool erased(Rig& rig, int32_t block) {
    const BankRecord::Block extent = rig.bank.block(block);
    return rig.target.flash.contents(extent.offset, extent.size) == Bytes(extent.size, 0xFF);
}

TEST(EraseTimer, RefusesAStartWhileTheTimedBlockStillErases) {
    on_each_timed_set([](Rig& rig, uint32_t traits) {
        ASSERT_EQ(rig.startBlockErase(1), kNoError);
        take_bus_writes(rig);

        // The chips would ignore it.
        EXPECT_EQ(rig.startBlockErase(2),
                  (Error{-1, "Block 2 cannot be erased while block 1 is being erased"}));
        const std::string status_request = traits & kNoDataPolling ? "700070@5554" : "";
        EXPECT_EQ(take_bus_writes(rig), status_request);
        EXPECT_EQ(rig.bank.timed_block, 1);

        // Once the first is over, the second goes ahead.
        EXPECT_EQ(rig.erase(1), kNoError);
        EXPECT_EQ(rig.erase(2), kNoError);
        EXPECT_TRUE(erased(rig, 1) && erased(rig, 2));
        EXPECT_EQ(rig.bank.timed_block, BankRecord::kNoBlock);
    });
}

// A host that stopped polling an erase that has ended leaves the timer with it.
TEST(EraseTimer, MovesToTheNextBlockOnceTheTimedEraseIsOver) {
    on_each_timed_set([](Rig& rig, uint32_t) {
        ASSERT_EQ(rig.startBlockErase(1), kNoError);
        rig.target.flash.settle();

        rig.target.flash.setFaults({.erase_never_ends = true});
        const uint32_t start_s = rig.now_s;
        EXPECT_EQ(rig.startBlockErase(2), kNoError);
        EXPECT_EQ(rig.bank.timed_block, 2);
        // Every poll of it ends within the time-out.
        Result<bool> done;
        for (int poll = 0; poll < 20 && !done.value; ++poll, ++rig.now_s) {
            done = rig.blockEraseDone(2);
        }
        EXPECT_EQ(done.error, (Error{-1, "Block 2 erase timed out"}));
        EXPECT_EQ(rig.now_s - start_s, rig.bank.erase_timeout_s + 2);
        EXPECT_EQ(rig.bank.timed_block, BankRecord::kNoBlock);
    });
}

// A host that stopped polling an erase and starts that block's erase again times the new erase
// from its own start: a time-out of the old one would free the timer while the chips still erase,
// and the next block's erase would be ignored by them.
TEST(EraseTimer, StartsAgainWithAnotherEraseOfTheTimedBlock) {
    on_each_timed_set([](Rig& rig, uint32_t) {
        ASSERT_EQ(rig.startBlockErase(1), kNoError);
        rig.target.flash.settle();

        rig.now_s += 3 * rig.bank.erase_timeout_s;
        const BankRecord::Block extent = rig.bank.block(1);
        rig.target.flash.preload(extent.offset, Bytes(extent.size));
        EXPECT_EQ(rig.erase(1), kNoError);
        EXPECT_TRUE(erased(rig, 1));
        EXPECT_EQ(rig.bank.timed_block, BankRecord::kNoBlock);
    });
}

// The data of a block no erase started could read like an erase in progress. A status register
// shows the chips idle.
TEST(EraseTimer, APollOfABlockNoEraseStartedAnswersAtOnce) {
    on_each_timed_set([](Rig& rig, uint32_t traits) {
        const Result<bool> done = rig.blockEraseDone(3);
        EXPECT_TRUE(done.value);
        const bool shows_idle = traits & kNoDataPolling;
        const Error not_started{-1, "No erase was started on block 3"};
        EXPECT_EQ(done.error, shows_idle ? kNoError : not_started);
        EXPECT_EQ(rig.bank.timed_block, BankRecord::kNoBlock);

        // Nor does another block's erase make it one.
        ASSERT_EQ(rig.startBlockErase(1), kNoError);
        EXPECT_EQ(rig.blockEraseDone(3).error, (Error{-1, "No erase was started on block 3"}));
        EXPECT_EQ(rig.bank.timed_block, 1);
    });
}

// The host's timer serves only the command sets that time their erases: scs chips are judged by
// their status alone, and their host sees none of its calls.
TEST(EraseTimer, IsAskedForOnlyByTheCommandSetsThatTimeTheirErases) {
    const std::vector<std::string> timer_calls = {"get_timed_block", "start_block_timer",
                                                  "block_erase_elapsed_s",
                                                  "get_block_erase_timeout_s"};
    const struct {
        const char* name;
        uint32_t traits;
        bool timed;
    } cases[] = {
        {"Amd", kAmd, true},
        {"AmdStatusRegister", kAmd | kNoDataPolling | kStatusAfterBuffer, true},
        {"M5m", kM5m, true},
        {"Scs", kScs, false},
        {"ScsBuffer", kScs | kBuffer, false},
    };
    for (const auto& [name, traits, timed] : cases) {
        SCOPED_TRACE(name);
        Rig rig(kBlackfin, 32, traits);
        prepared(rig);
        rig.calls.clear();
        ASSERT_EQ(rig.erase(1), kNoError);
        EXPECT_TRUE(erased(rig, 1));
        const std::vector<std::string> made = rig.callNames();
        for (const std::string& call : timer_calls) {
            EXPECT_EQ(std::ranges::count(made, call) != 0, timed) << call;
        }
    }
}

TEST(EraseTimer, IsNotTakenByAFailedStart) {
    const struct {
        const char* name;
        uint32_t traits;
        uint64_t last_command;
    } cases[] = {
        {"Amd", kAmd, 0x300030},
        {"AmdStatusRegister", kAmd | kNoDataPolling | kStatusAfterBuffer, 0x300030},
        {"M5m", kM5m, 0xD000D0},
    };
    for (const auto& [name, traits, last_command] : cases) {
        SCOPED_TRACE(name);
        Rig rig(kBlackfin, 32, traits);
        prepared(rig);
        fail_writes_of(rig, last_command);
        EXPECT_EQ(rig.startBlockErase(1), kAccessFailed);
        EXPECT_EQ(rig.bank.timed_block, BankRecord::kNoBlock);
        // So the next block's erase is timed.
        rig.fault = nullptr;
        EXPECT_EQ(rig.startBlockErase(2), kNoError);
        EXPECT_EQ(rig.bank.timed_block, 2);
    }
}

// One chip of two fails its erase at once, the other takes its time. The error comes when both
// are done, so that the next erase finds neither at work.
TEST(ErasedChipsSideBySide, AreJudgedOnceEveryOneIsReady) {
    const struct {
        const char* name;
        uint32_t traits;
    } sets[] = {
        {"Scs", kScs},
        {"M5m", kM5m},
        {"AmdStatusRegister", kAmd | kNoDataPolling | kStatusAfterBuffer},
    };
    for (const auto& [name, traits] : sets) {
        for (const uint32_t failing : {0u, 1u}) {
            SCOPED_TRACE(std::string(name) + " chip " + std::to_string(failing));
            BoardSetup setup = target_for(kBlackfin, 32, traits, false);
            DataSheet slower = setup.bank.chip;
            slower.erase_reads = 12;
            setup.bank.differing = {{1 - failing, slower}};
            Rig rig(setup, traits);
            prepared(rig).bank.erase_timeout_s = 30;
            rig.target.flash.chip(failing).faults = {.erase_fails = true};
            EXPECT_EQ(rig.erase(1).id, -1);

            rig.target.flash.chip(failing).faults = {};
            EXPECT_EQ(rig.erase(2), kNoError);
            EXPECT_TRUE(erased(rig, 2));
        }
    }
}

}  // namespace
}  // namespace test::agents
