#include <gmock/gmock.h>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "support/cpus/cpu.h"
#include "support/flash_fixture.h"
#include "support/linked_driver.h"

namespace {
// The count and size for which calloc has no memory.
std::optional<std::pair<size_t, size_t>> refused_calloc;
}  // namespace

// The linker sends the test program's calls of calloc here.
extern "C" void* __real_calloc(size_t count, size_t size);
extern "C" void* __wrap_calloc(size_t count, size_t size) {
    return refused_calloc == std::pair(count, size) ? nullptr : __real_calloc(count, size);
}

namespace test {
namespace {

// With one chip, block 1 begins at 0x8000.
BoardSetup scs(DataSheet chip = {}, uint32_t chips = 1) {
    chip.command_set = CommandSet::Scs;
    return {.bank = {std::move(chip), chips}};
}

Error program(Board& board, const Bytes& data) {
    return board.programDirect(1, board.blockAddress(1), data);
}

Error programming_error(const std::string& address) {
    return {-1, "Unknown programming error at " + address};
}

TEST(ScsProgram, SendsItsCommandsAndAwaitsTheLastChunk) {
    const Bytes data = {0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4, 5};
    const std::pair<BoardSetup, const char*> cases[] = {
        {scs(), "70@8004 40@8004 201@8004 70@8006 40@8006 403@8006 70@8008 40@8008 ff05@8008"},
        {scs({.buffer_bytes = 4, .program_reads = 1}),
         "70@8004 e8@8004 1@8004 201@8004 403@8006 d0@8004 e8@8008 e8@8008 e8@8008 0@8008 "
         "ff05@8008 d0@8008 70@8008 70@8008 70@8008"},
        // Chips side by side are programmed word by word.
        {scs({.buffer_bytes = 4}, 2),
         "700070@10004 400040@10004 4030201@10004 700070@10008 400040@10008 "
         "ffffff05@10008"},
    };
    for (const auto& [setup, writes] : cases) {
        DetectedBoard board(setup);
        EXPECT_EQ(program(board, data), kNoError);
        EXPECT_EQ(take_bus_writes(board), writes);
        EXPECT_EQ(board.target.flash.contents(board.bank.block(1).offset, 9), data);
    }
}

TEST(ScsProgram, NamesTheChunkThatFailed) {
    for (const uint32_t buffer_bytes : {0, 4}) {
        for (const bool wait_after_buffer : {false, true}) {
            const auto error_with = [&](auto inject) {
                DetectedBoard board(scs({.buffer_bytes = buffer_bytes}));
                record::sr_after_buffer_program.set(board, wait_after_buffer);
                inject(board.target.flash);
                return program(board, Bytes(10));
            };
            EXPECT_EQ(error_with([](Bank& flash) { flash.stickBit(0x8004, 0, true); }),
                      programming_error("0x10008004"));
            EXPECT_EQ(error_with([](Bank& flash) { flash.stickBit(0x8009, 0, true); }),
                      programming_error("0x10008008"));
            EXPECT_EQ(error_with([](Bank& flash) { flash.setLock(1, Lock::Dynamic); }),
                      programming_error("0x10008000"));
            EXPECT_EQ(error_with([](Bank& flash) { flash.setFaults({.low_voltage = true}); }),
                      programming_error("0x10008000"));
            // Each error bit on its own is a refusal.
            for (const uint8_t bit : {0x10, 0x08, 0x02}) {
                EXPECT_EQ(error_with([bit](Bank& flash) {
                              flash.setFaults({.low_voltage = true, .error_bits = bit});
                          }),
                          programming_error("0x10008000"))
                    << int{bit};
            }
        }
    }
}

// Chips refuse a buffer that crosses their page, and some take the next one only once they have
// been asked for the status of the last.
TEST(ScsProgram, FillsEachBufferWithinItsPageAndAwaitsItWhereTheChipsNeedThat) {
    for (const bool status_after_buffer : {false, true}) {
        DetectedBoard board(scs({.buffer_bytes = 8, .status_after_buffer = status_after_buffer}));
        record::sr_after_buffer_program.set(board, status_after_buffer);
        const Bytes data = test_data(29);
        EXPECT_EQ(board.programDirect(1, board.blockAddress(1) + 2, data), kNoError);
        EXPECT_EQ(board.target.flash.contents(board.bank.block(1).offset + 2, 29), data);
        // The first buffer reaches up to the page's end, three words on.
        EXPECT_THAT(take_bus_writes(board), testing::StartsWith("70@8002 e8@8002 2@8002 "));
    }
}

TEST(ScsProgram, GivesUpOnALastWordThatNeverEnds) {
    DetectedBoard board(scs({}, 2));
    board.recording = board.target.flash.tracing = false;
    board.target.flash.hangProgrammingAt(0x10006);
    EXPECT_EQ(program(board, Bytes(8)), programming_error("0x10010004"));
}

// Each word or buffer is awaited as the next goes in: it is the one in progress that hung.
TEST(ScsProgram, NamesTheChunkThatHung) {
    const struct {
        uint32_t buffer_bytes;
        size_t bytes;
    } cases[] = {{0, 8}, {4, 12}};
    for (const auto& [buffer_bytes, bytes] : cases) {
        DetectedBoard board(scs({.buffer_bytes = buffer_bytes}));
        board.recording = board.target.flash.tracing = false;
        board.target.flash.hangProgrammingAt(0x8004);
        EXPECT_EQ(program(board, Bytes(bytes)), programming_error("0x10008004")) << buffer_bytes;
    }
}

// A chip that refuses its word at once is judged with the other, still at work: the next request
// would find it busy, and its erase ignored.
TEST(ScsProgram, JudgesChipsSideBySideOnceBothAreReady) {
    for (const uint32_t failing : {0u, 1u}) {
        DataSheet chip{.command_set = CommandSet::Scs};
        DataSheet slower = chip;
        slower.program_reads = 40;
        DetectedBoard board({.bank = {chip, 2, false, {{1 - failing, slower}}}});
        board.target.flash.preload(0x20000, Bytes(8));
        board.target.flash.stickBit(0x10000 + 2 * failing, 0, true);
        EXPECT_EQ(program(board, Bytes(4)), programming_error("0x10010000")) << failing;
        EXPECT_EQ(board.erase(2), kNoError);
        EXPECT_EQ(board.target.flash.contents(0x20000, 8), Bytes(8, 0xFF)) << failing;
    }
}

// Chips that have granted their buffer take the next cycle for its word count, and the reset
// that should bring back the array for data. A request that ends there ends the buffer first.
TEST(ScsProgram, LeavesNoBufferHalfFilled) {
    DetectedBoard shown_at_grant(scs({.buffer_bytes = 4}));
    // The first buffer fails, which the chips show as they grant the second.
    shown_at_grant.target.flash.stickBit(0x8000, 0, true);
    EXPECT_EQ(program(shown_at_grant, Bytes(8)), programming_error("0x10008000"));
    EXPECT_EQ(shown_at_grant.reset(1), kNoError);
    EXPECT_TRUE(shown_at_grant.target.flash.readsArray());
    EXPECT_EQ(shown_at_grant.target.flash.contents(0x8004, 4), Bytes(4, 0xFF));

    LinkedDriver out_of_memory(scs({.buffer_bytes = 32}));
    out_of_memory.detect();
    refused_calloc = {16, sizeof(uint16_t)};
    out_of_memory.target.flash.tracing = true;
    EXPECT_EQ(program(out_of_memory, Bytes(32)), (Error{-1, "Out of memory for endianness swap"}));
    refused_calloc.reset();
    EXPECT_THAT(take_bus_writes(out_of_memory), testing::Not(testing::HasSubstr("e8@")));
    out_of_memory.reset(1);
    EXPECT_TRUE(out_of_memory.target.flash.readsArray());
}

// The chips keep an error bit until it is cleared, and some answer a buffer command with the
// extended status, in which no error bit shows. Some read busy after a clear until the command
// that it prepares, so that command follows the clear at once.
TEST(ScsProgram, TellsItsOwnErrorsFromThoseThatTheChipsCarriedIn) {
    const std::pair<BoardSetup, const char*> cases[] = {
        {scs(), "70@8000 50@8000 40@8000 0@8000 70@8002 40@8002 0@8002 "},
        {scs({.status_busy_after_clear = true}),
         "70@8000 50@8000 40@8000 0@8000 70@8002 40@8002 0@8002 "},
        {scs({.buffer_bytes = 4}), "70@8000 50@8000 e8@8000 1@8000 "},
        {scs({.buffer_bytes = 4, .status_busy_after_clear = true}),
         "70@8000 50@8000 e8@8000 1@8000 "},
        {scs({.buffer_bytes = 4, .extended_status_for_buffer = true}),
         "70@8000 50@8000 e8@8000 1@8000 "},
    };
    for (const auto& [setup, first_writes] : cases) {
        DetectedBoard board(setup);
        const auto carry_in_an_error = [&] {
            board.target.flash.stickBit(0, 0, true);
            ASSERT_TRUE(board.programDirect(0, board.blockAddress(0), Bytes(4)));
            take_bus_writes(board);
        };
        carry_in_an_error();
        EXPECT_EQ(program(board, Bytes(8)), kNoError);
        EXPECT_THAT(take_bus_writes(board), testing::StartsWith(first_writes));
        carry_in_an_error();
        board.target.flash.stickBit(0x8004, 0, true);
        EXPECT_EQ(program(board, Bytes(8)), programming_error("0x10008004"));
        // Without an error to clear, the chips are not cleared.
        board.target.flash.reset();
        take_bus_writes(board);
        EXPECT_EQ(board.programDirect(2, board.blockAddress(2), Bytes(8)), kNoError);
        EXPECT_THAT(take_bus_writes(board), testing::Not(testing::HasSubstr("50@")));
    }
}

// A host may program while an erase that it started still runs: the chips show their errors only
// once they are ready, and take no command before.
TEST(ScsProgram, WaitsForTheChipsBeforeItsFirstCommand) {
    for (const uint32_t buffer_bytes : {0, 4}) {
        DetectedBoard board(scs({.buffer_bytes = buffer_bytes, .erase_reads = 8}));
        ASSERT_EQ(board.startBlockErase(2), kNoError);
        const Bytes data = test_data(8);
        EXPECT_EQ(program(board, data), kNoError) << buffer_bytes;
        EXPECT_EQ(board.target.flash.contents(board.bank.block(1).offset, 8), data) << buffer_bytes;
    }
}

// Some chips read the array after a failed buffer: the status is asked for, whatever the data
// there reads like.
TEST(ScsProgram, ReportsAFailedLastBufferWhoseDataReadsLikeAReadyStatus) {
    for (const bool wait_after_buffer : {false, true}) {
        DetectedBoard board(scs({.buffer_bytes = 4, .array_after_failed_buffer = true}));
        record::sr_after_buffer_program.set(board, wait_after_buffer);
        board.target.flash.stickBit(0x8004, 0, true);
        EXPECT_EQ(program(board, Bytes(8, 0x80)), programming_error("0x10008004"));
    }
}

TEST(ScsProgram, EndsAtAFailedWriteOfTheData) {
    DetectedBoard words(scs());
    fail_writes_of(words, 0x0201);
    EXPECT_EQ(program(words, {1, 2, 3, 4}), kAccessFailed);
    EXPECT_EQ(take_bus_writes(words), "70@8000 40@8000");

    DetectedBoard buffers(scs({.buffer_bytes = 4}));
    fail_calls_to(buffers, "target_writearray16");
    EXPECT_EQ(program(buffers, Bytes(8)), kAccessFailed);
    EXPECT_EQ(take_bus_writes(buffers), "70@8000 e8@8000 1@8000");
}

// Chips that have granted their buffer would take a second request for the word count.
TEST(ScsProgram, DoesNotAskForTheBufferAgainAfterAFailedRead) {
    DetectedBoard board(scs({.buffer_bytes = 512}));
    board.failAccess(4, kAccessFailed);
    EXPECT_EQ(program(board, test_data(512)), kAccessFailed);
    EXPECT_EQ(take_bus_writes(board), "70@8000 e8@8000");
}

TEST(ScsProgram, ReportsALackOfMemoryForTheBuffersWords) {
    LinkedDriver board(scs({.buffer_bytes = 32}));
    board.detect();
    refused_calloc = {16, sizeof(uint16_t)};
    EXPECT_EQ(program(board, Bytes(32)), (Error{-1, "Out of memory for endianness swap"}));
    refused_calloc.reset();
}

// A clear goes in only with the buffer command that it prepares: chips that read busy after a clear
// until an operation starts would show a lone one to the next request as chips that never end.
TEST(ScsProgram, ClearsNothingForABufferThatItHasNoMemoryFor) {
    LinkedDriver board(scs({.buffer_bytes = 32, .status_busy_after_clear = true}));
    board.detect();
    board.target.flash.stickBit(0, 0, true);
    ASSERT_TRUE(board.programDirect(0, board.blockAddress(0), Bytes(4)));
    board.target.flash.tracing = true;
    take_bus_writes(board);
    refused_calloc = {16, sizeof(uint16_t)};
    EXPECT_EQ(program(board, Bytes(32)), (Error{-1, "Out of memory for endianness swap"}));
    refused_calloc.reset();
    EXPECT_THAT(take_bus_writes(board), testing::Not(testing::HasSubstr("50@")));
    const Bytes data = test_data(32);
    EXPECT_EQ(program(board, data), kNoError);
    EXPECT_EQ(board.target.flash.contents(board.bank.block(1).offset, 32), data);
}

TEST(ScsErase, UnlocksFirstAndHasNoTimeOut) {
    DetectedBoard board(scs({.protection = Protection::InstantLock}));
    board.target.flash.setLock(1, Lock::Dynamic);
    board.target.flash.setFaults({.erase_never_ends = true});
    EXPECT_EQ(board.erase(1, 100).id, Board::kHostError);
    // Before the lock bits are cleared, the locks of the other blocks are noted.
    EXPECT_EQ(take_bus_writes(board),
              "90@8000 90@0 90@10000 90@18000 90@20000 90@28000 90@30000 90@38000 60@8000 d0@8000 "
              "90@8000 50@8000 20@8000 d0@8000");
    EXPECT_EQ(board.bank.timed_block, -1);
}

// A chip that misses one of the erase commands shows a clean status, as if it had erased.
TEST(ScsErase, ALostCommandIsReported) {
    for (const uint64_t command : {0x50, 0x20, 0xd0}) {
        DetectedBoard board(scs());
        const BankRecord::Block block = board.bank.block(1);
        const Bytes old = test_data(block.size, 3);
        board.target.flash.preload(block.offset, old);
        fail_writes_of(board, command);
        EXPECT_EQ(board.erase(1), kAccessFailed) << command;
        EXPECT_TRUE(board.target.flash.contents(block.offset, block.size) == old) << command;
    }
}

TEST(ScsErase, ReportsTheStatusOfTheChips) {
    const Error low_voltage{-1, "Low voltage error on block 1 erase"};
    const struct {
        ChipFaults first, second;
        uint32_t low_voltage_mask;
        Error error;
    } cases[] = {
        {{}, {.erase_fails = true}, 0, low_voltage},
        {{.erase_fails = true},
         {},
         0x08,
         {3, "Abnormal status register after block 1 erase (0xa0)"}},
        {{.erase_fails = true}, {.low_voltage = true}, 0x08, low_voltage},
        {{.erase_fails = true},
         {.low_voltage = true},
         0x04,
         {3, "Abnormal status register after block 1 erase (0xa8)"}},
    };
    for (const auto& [first, second, mask, error] : cases) {
        DetectedBoard board(scs({}, 2));
        record::erase_low_voltage_sr_mask.set(board, mask);
        board.target.flash.chip(0).faults = first;
        board.target.flash.chip(1).faults = second;
        EXPECT_EQ(board.erase(1), error);
        board.wants_errors = false;
        EXPECT_EQ(board.erase(1), kNoError);
    }
}

TEST(ScsUnlock, ThatFailsErasesNothing) {
    const struct {
        Lock lock;
        ChipFaults faults;
        bool enabled;
        const char* text;
    } cases[] = {
        {Lock::Dynamic, {}, false, "Block 1 locked"},
        {Lock::Permanent, {}, true, "Unable to unlock block 1"},
        {Lock::Dynamic, {.unlock_never_ends = true}, true, "Timeout unlocking block 1"},
    };
    for (const auto& [lock, faults, enabled, text] : cases) {
        DetectedBoard board(scs({.protection = Protection::LockBits}, 2));
        board.recording = board.target.flash.tracing = false;
        board.unlock_enabled = enabled;
        board.target.flash.chip(1).setLock(1, lock);
        board.target.flash.chip(1).faults = faults;
        board.target.flash.preload(0x10000, Bytes(4));
        EXPECT_EQ(board.erase(1), (Error{2, text}));
        board.target.flash.settle();
        EXPECT_EQ(board.target.flash.contents(0x10000, 4), Bytes(4));
    }
}

// Beside the lock bit, the chips show whether the block's lock is held down.
TEST(ScsUnlock, LooksOnlyAtTheLockBit) {
    DetectedBoard board(scs({.protection = Protection::LockBits, .locked_down = true}));
    board.unlock_enabled = false;
    EXPECT_EQ(board.erase(1), kNoError);
    EXPECT_EQ(take_bus_writes(board), "90@8000 50@8000 20@8000 d0@8000");

    board.unlock_enabled = true;
    board.target.flash.setLock(2, Lock::Dynamic);
    EXPECT_EQ(board.erase(2), (Error{2, "Unable to unlock block 2"}));
}

// Chips whose lock bits clear together lock again what they locked; each chip keeps its own
// locks, and gets none that it did not have.
TEST(ScsUnlock, KeepsTheLocksOfEveryOtherBlock) {
    for (const auto& [protection, relocked] :
         {std::pair{Protection::LockBits, 2}, std::pair{Protection::InstantLock, 0}}) {
        DetectedBoard board(scs({.protection = protection}, 2));
        Bank& flash = board.target.flash;
        flash.setLock(1, Lock::Dynamic);
        flash.chip(0).setLock(3, Lock::Dynamic);
        flash.chip(1).setLock(5, Lock::Dynamic);
        flash.setLock(6, Lock::Permanent);
        // Programmed words, whose bit 7 is clear, in the lanes of the chips that lock nothing
        // there: those chips read the array while the others lock again.
        const Bytes programmed(4, 0x00);
        for (const uint32_t offset : {0x30000u, 0x50000u}) flash.preload(offset, programmed);
        EXPECT_EQ(board.erase(1), kNoError);
        EXPECT_EQ(flash.contents(0x10000, 4), Bytes(4, 0xFF));
        for (const uint32_t offset : {0x30000u, 0x50000u}) {
            EXPECT_EQ(flash.contents(offset, 4), programmed) << std::hex << offset;
        }
        const std::vector<std::array<Lock, 2>> expected = {
            {Lock::None, Lock::None},           {Lock::None, Lock::None},
            {Lock::None, Lock::None},           {Lock::Dynamic, Lock::None},
            {Lock::None, Lock::None},           {Lock::None, Lock::Dynamic},
            {Lock::Permanent, Lock::Permanent}, {Lock::None, Lock::None},
        };
        for (uint32_t block = 0; block < expected.size(); ++block) {
            EXPECT_EQ((std::array{flash.chip(0).lock(block), flash.chip(1).lock(block)}),
                      expected[block])
                << "block " << block << ", protection " << static_cast<int>(protection);
        }
        // Only the blocks that lost a lock are locked again.
        const auto& trace = flash.trace;
        EXPECT_EQ(std::count_if(trace.begin(), trace.end(),
                                [](const Bank::Access& access) {
                                    return access.write && ((access.value & 0xFF) == 0x01 ||
                                                            (access.value >> 16 & 0xFF) == 0x01);
                                }),
                  relocked);
    }
}

// The agent clears the lock bits by itself.
TEST(ScsUnlock, ByAgentSendsNoSecondClearingSequence) {
    BoardSetup setup = scs({.protection = Protection::LockBits});
    setup.isa = Isa::Thumb;
    setup.cpu_string = "ARM7TDMI-S";
    if (!can_run(setup.isa)) GTEST_SKIP() << "no emulator for this processor";
    DetectedBoard board(setup);
    board.target.flash.setLock(1, Lock::Dynamic);
    EXPECT_EQ(board.erase(1), kNoError);
    EXPECT_EQ(board.target.flash.chip(0).lock(1), Lock::None);
    const auto& trace = board.target.flash.trace;
    EXPECT_EQ(std::count_if(
                  trace.begin(), trace.end(),
                  [](const Bank::Access& access) { return access.write && access.value == 0x60; }),
              1);
    EXPECT_THAT(board.callNames(), testing::Contains("target_run"));
}

TEST(ScsUnlock, IsSkippedForChipsWithoutLocks) {
    DetectedBoard board(scs());
    record::has_sw_block_protection.set(board, false);
    EXPECT_EQ(board.erase(1), kNoError);
    EXPECT_EQ(take_bus_writes(board), "50@8000 20@8000 d0@8000");
}

TEST(ScsUnlock, OfA64BitBankNeedsNoAgent) {
    BoardSetup setup = scs({.protection = Protection::LockBits}, 4);
    setup.cpu_string = "PowerPC";
    DetectedBoard board(setup);
    board.target.flash.setLock(1, Lock::Dynamic);
    EXPECT_EQ(board.erase(1), kNoError);
    EXPECT_THAT(board.callNames(), testing::Not(testing::Contains("target_run")));
}

}  // namespace
}  // namespace test
