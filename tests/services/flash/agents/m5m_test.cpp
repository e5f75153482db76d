// Erasing `m5m` banks. Their agent is tested with all the others.
#include "agent_rig.h"
#include "support/flash_fixture.h"

namespace test::agents {
namespace {

class M5m : public testing::Test {
protected:
    Rig rig{kSuperH, 16, kM5m};
};

TEST_F(M5m, ErasesOneBlockAndReleasesTheTimer) {
    Bytes expected = random_bytes(rig.target.flash.size());
    rig.target.flash.preload(0, expected);
    rig.bank.erase_timeout_s = 10;
    rig.target.flash.tracing = true;
    EXPECT_EQ(rig.startBlockErase(1), Error{});
    // The status is cleared first, and these chips have no locks to test or clear.
    const uint32_t block = rig.bank.block(1).offset;
    EXPECT_EQ(rig.target.flash.trace,
              (std::vector<Bank::Access>{
                  {true, block, 2, 0x50}, {true, block, 2, 0x20}, {true, block, 2, 0xD0}}));
    rig.target.flash.tracing = false;
    EXPECT_EQ(rig.bank.timed_block, 1);
    EXPECT_FALSE(rig.blockEraseDone(1).value);
    rig.target.flash.settle();
    EXPECT_TRUE(rig.blockEraseDone(1).value);
    EXPECT_EQ(rig.bank.timed_block, BankRecord::kNoBlock);

    std::fill_n(expected.begin() + rig.bank.block(1).offset, rig.bank.block(1).size, 0xFF);
    EXPECT_TRUE(rig.target.flash.contents() == expected);
    rig.expectPrograms(1, 0, random_bytes(100));
    EXPECT_EQ(rig.programDirect(1, rig.blockAddress(1), Bytes(2)),
              (Error{5, "Unimplemented driver function program_direct"}));
}

TEST_F(M5m, TimesOutOnlyOnceTheHostsLimitIsExceeded) {
    rig.target.flash.setFaults({.erase_never_ends = true});
    EXPECT_EQ(rig.erase(2, 50).id, Board::kHostError) << "no limit is set";

    // The erase took the timer as it started; the host now sets a limit and starts its count.
    EXPECT_EQ(rig.bank.timed_block, 2);
    rig.bank.timer_start_s = rig.now_s;
    rig.bank.erase_timeout_s = 5;
    EXPECT_FALSE(rig.blockEraseDone(2).value);
    rig.now_s += 5;
    EXPECT_FALSE(rig.blockEraseDone(2).value);
    rig.now_s += 1;
    EXPECT_EQ(rig.blockEraseDone(3).error, (Error{-1, "No erase was started on block 3"}))
        << "another block is the timed one";
    EXPECT_EQ(rig.bank.timed_block, 2);
    const Result<bool> done = rig.blockEraseDone(2);
    EXPECT_TRUE(done.value);
    EXPECT_EQ(done.error, (Error{-1, "Block 2 erase timed out"}));
    EXPECT_EQ(rig.bank.timed_block, BankRecord::kNoBlock);
}

TEST_F(M5m, ReportsAFailedErase) {
    rig.target.flash.setFaults({.erase_fails = true});
    EXPECT_EQ(rig.erase(1), (Error{-1, "Low voltage error on block 1 erase"}));
    // The top byte of this word is the mask of the low-voltage bits.
    rig.bank.arch_info[offsetof(arch_info, erase_low_voltage_sr_mask) / 4] |= 0x08 << 24;
    EXPECT_EQ(rig.erase(1), (Error{3, "Abnormal status register after block 1 erase (0xa0)"}));

    rig.failAccess(1, {4, "No answer"});
    const Result<bool> done = rig.blockEraseDone(1);
    EXPECT_TRUE(done.value);
    EXPECT_EQ(done.error, (Error{4, "No answer"}));
}

// The chips take their data a word at a time, even where their table names a write buffer: the
// bytes that the agent leaves, or all of them when the buffer in RAM is not aligned, go in by the
// word command too.
TEST(M5mCopy, SendsNoBufferCommand) {
    SKIP_UNLESS_RUNS(kSuperH);
    Rig rig(kSuperH, 16, kM5m | kBuffer);
    record::has_write_buffer.set(rig, true);
    record::buf_size.set(rig, kChipBufferBytes);
    rig.target.flash.tracing = true;
    const Bytes data = random_bytes(2 * kChipBufferBytes + 1);
    rig.expectPrograms(1, 0, data);
    const Bytes before = rig.target.flash.contents();
    rig.target.loadRam(rig.bufferAddress() + 1, data);
    EXPECT_EQ(rig.copyToFlash(2, rig.bufferAddress() + 1, rig.bufferAddress() + 1 + data.size(),
                              rig.blockAddress(2)),
              Error{});
    Bytes expected = before;
    std::copy(data.begin(), data.end(), expected.begin() + rig.bank.block(2).offset);
    EXPECT_TRUE(rig.target.flash.contents() == expected);
    for (const Bank::Access& access : rig.target.flash.trace) {
        EXPECT_FALSE(access.write && access.value == 0xE8) << std::hex << access.offset;
    }
}

}  // namespace
}  // namespace test::agents
