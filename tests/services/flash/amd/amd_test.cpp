#include <gmock/gmock.h>

#include <array>
#include <functional>
#include <map>

#include "services/flash/agents/agent_rig.h"
#include "support/flash_fixture.h"

namespace test {
namespace {

// Block 1 begins at 0x8000.
BoardSetup amd(DataSheet chip = {}, uint32_t chips = 1) {
    return {.bank = {std::move(chip), chips}};
}

Error program(Board& board, const Bytes& data) {
    return board.programDirect(1, board.blockAddress(1), data);
}

// The traced bus cycles since the last call: writes as "value@offset", reads as "r@offset", in
// hexadecimal; a read like the one before it, as in a poll, appears once.
std::string take_bus_cycles(Board& board) {
    std::vector<std::string> cycles;
    for (const Bank::Access& access : board.target.flash.trace) {
        char entry[40];
        if (access.write) {
            std::snprintf(entry, sizeof entry, "%llx@%x",
                          static_cast<unsigned long long>(access.value), access.offset);
        } else {
            std::snprintf(entry, sizeof entry, "r@%x", access.offset);
        }
        if (access.write || cycles.empty() || cycles.back() != entry) cycles.push_back(entry);
    }
    board.target.flash.trace.clear();
    std::string text;
    for (const std::string& cycle : cycles) text += (text.empty() ? "" : " ") + cycle;
    return text;
}

// Commands for direct programming go out whole, whatever the mask says.
void mask_all_commands(Board& board) {
    record::cmd_mask_low.set(board, 0);
    record::cmd_mask_high.set(board, 0);
}

TEST(AmdProgram, SendsTheCommandsOfItsThreeWays) {
    DetectedBoard words(amd({.buffer_bytes = 32}), "&cmd_mask=0x0");
    EXPECT_EQ(program(words, {0xFF, 0xFF, 0x34, 0x12}), kNoError);
    EXPECT_EQ(take_bus_writes(words), "aa@8aaa 55@8554 a0@8aaa 1234@8002");

    // Chips of this process want a read elsewhere after each word, and one before a reset.
    DetectedBoard bypass(amd({.query = QueryTable{.process = 1}, .unlock_bypass = true}));
    record::unlock_at_base.set(bypass, true);
    mask_all_commands(bypass);
    EXPECT_EQ(program(bypass, {0xFF, 0xFF, 0x34, 0x12}), kNoError);
    EXPECT_EQ(take_bus_cycles(bypass),
              "aa@aaa 55@554 20@aaa a0@8002 1234@8002 r@7f02 r@8002 90@aaa 0@aaa");
    EXPECT_EQ(bypass.reset(1), kNoError);
    EXPECT_EQ(take_bus_cycles(bypass), "r@8002 f0@8000");
    EXPECT_EQ(program(bypass, Bytes(4, 0xFF)), kNoError);
    EXPECT_EQ(take_bus_cycles(bypass), "aa@aaa 55@554 20@aaa 90@aaa 0@aaa");

    // A buffer is polled at its last byte, and then read back whole.
    DetectedBoard buffers(amd({.widths = Interface::X8X16, .bits = 8, .buffer_bytes = 2}));
    mask_all_commands(buffers);
    EXPECT_EQ(program(buffers, {0xFF, 0xFF, 3}), kNoError);
    EXPECT_EQ(take_bus_cycles(buffers),
              "aa@8aaa 55@8555 25@8000 1@8000 ff@8000 ff@8001 29@8000 r@8001 r@8000 r@8001 "
              "aa@8aaa 55@8555 25@8002 0@8002 3@8002 29@8002 r@8002");
}

TEST(AmdProgram, StopsAtTheFirstWordOrBufferThatFails) {
    DetectedBoard words(amd({.unlock_bypass = true}));
    words.target.flash.stickBit(0x8003, 0, true);
    EXPECT_EQ(program(words, Bytes(6)), (Error{-1, "Unknown programming error at 0x10008002"}));
    EXPECT_THAT(take_bus_writes(words), testing::EndsWith("a0@8002 0@8002"));

    BoardSetup high = amd({.widths = Interface::X8, .bits = 8, .buffer_bytes = 4});
    high.flash_base = 0x5'0000'0000;
    DetectedBoard buffers(high);
    buffers.recording = buffers.target.flash.tracing = false;
    buffers.target.flash.hangProgrammingAt(0x8005);
    EXPECT_EQ(program(buffers, Bytes(12)), (Error{-1, "Unknown programming error at 0x500008004"}));

    for (const char* call : {"target_writearray8", "target_read"}) {
        buffers.target.reset();
        fail_calls_to(buffers, call);
        EXPECT_EQ(program(buffers, Bytes(4)), kAccessFailed) << call;
    }
}

// The chip verifies only the bits that it was asked to clear, and the last byte of the buffer
// reads as written.
TEST(AmdProgram, JudgesABufferByEveryWord) {
    const std::function<void(Bank&)> faults[] = {
        [](Bank& flash) { flash.stickBit(0x8005, 1, false); },
        [](Bank& flash) { flash.preload(0x8005, Bytes{4}); },
    };
    for (const auto& fault : faults) {
        DetectedBoard board(amd({.widths = Interface::X8, .bits = 8, .buffer_bytes = 4}));
        fault(board.target.flash);
        const Bytes data{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
        EXPECT_EQ(program(board, data), (Error{-1, "Unknown programming error at 0x10008005"}));
        EXPECT_EQ(board.target.flash.contents(0x8000, 12),
                  (Bytes{1, 2, 3, 4, 5, 4, 7, 8, 0xFF, 0xFF, 0xFF, 0xFF}));
    }
}

TEST(AmdProgram, SendsNoConfirmAfterABufferThatDidNotReachTheChips) {
    DetectedBoard board(amd({.widths = Interface::X8, .bits = 8, .buffer_bytes = 4}));
    fail_calls_to(board, "target_writearray8");
    EXPECT_EQ(program(board, {1, 2, 3, 4}), kAccessFailed);
    EXPECT_EQ(take_bus_writes(board), "aa@8555 55@82aa 25@8000 3@8000");
}

TEST(AmdProgram, WritesNothingWhenTheUnlockAddressesAreUnknown) {
    DetectedBoard board(amd(), {}, {"get_base_address"});
    record::unlock_at_base.set(board, true);
    EXPECT_EQ(program(board, Bytes(2)), (Error{-1, "The flash bank has no base address"}));
    EXPECT_EQ(take_bus_writes(board), "");
}

// A bank whose base address the host could not give is no bank at 0: nothing may be written.
TEST(AmdProgram, WritesNothingWhereTheBankHasNoBaseAddress) {
    BoardSetup setup = amd();
    setup.flash_base = 0;
    DetectedBoard board(setup, {}, {"get_base_address"});
    EXPECT_EQ(program(board, Bytes(2)), (Error{-1, "The flash bank has no base address"}));
    EXPECT_EQ(take_bus_writes(board), "");
}

TEST(AmdProgram, FillsNoBufferAcrossAPage) {
    DetectedBoard board(amd({.widths = Interface::X8, .bits = 8, .buffer_bytes = 32}));
    const Bytes data = test_data(70);
    EXPECT_EQ(board.programDirect(1, board.blockAddress(1) + 5, data), kNoError);
    EXPECT_EQ(board.target.flash.contents(0x8005, data.size()), data);
}

TEST(AmdProgram, ReportsALostCommandThatReadingBackWouldMiss) {
    for (const uint64_t command : {0xAA, 0x25, 0x03}) {
        DetectedBoard buffers(amd({.widths = Interface::X8, .bits = 8, .buffer_bytes = 4}));
        fail_writes_of(buffers, command);
        EXPECT_EQ(program(buffers, {1, 2, 4, 0xFF}), kAccessFailed) << command;
        EXPECT_THAT(buffers.callNames(), testing::Not(testing::Contains("target_writearray8")));
    }

    // Chips that stay in bypass mode ignore the next erase.
    DetectedBoard bypass(amd({.unlock_bypass = true}));
    fail_writes_of(bypass, 0x90);
    EXPECT_EQ(program(bypass, {1, 2}), kAccessFailed);
}

// Each chip takes its lowest address line, below those of its words, as part of the unlock
// addresses: AAA and 555 in its bytes.
TEST(AmdByteMode, DetectsErasesProgramsAndUnlocksFourChipsSideBySide) {
    const DataSheet byte_mode{
        .widths = Interface::X8X16, .bits = 8, .decodes_narrow_address = true};
    DataSheet featured = byte_mode;
    featured.buffer_bytes = 32;
    featured.unlock_bypass = true;
    featured.protection = Protection::Advanced;
    DataSheet soft = byte_mode;
    soft.manufacturer = 0x1F;
    soft.protection = Protection::SoftLock;
    const struct {
        DataSheet chip;
        Lock lock;
    } cases[] = {{byte_mode, Lock::None}, {featured, Lock::Persistent}, {soft, Lock::Dynamic}};
    for (const auto& [chip, lock] : cases) {
        SCOPED_TRACE(static_cast<int>(lock));
        DetectedBoard board(amd(chip, 4));
        EXPECT_EQ(record::did.get(board), 0xC4u);
        Bank& flash = board.target.flash;
        const auto [offset, bytes] = flash.blocks()[1];
        flash.preload(offset, Bytes(bytes));
        flash.chip(2).setLock(1, lock);
        EXPECT_EQ(board.erase(1), kNoError);
        EXPECT_EQ(flash.contents(offset, bytes), Bytes(bytes, 0xFF));
        EXPECT_EQ(flash.chip(2).lock(1), Lock::None);
        const Bytes data = test_data(64);
        EXPECT_EQ(board.programDirect(1, board.blockAddress(1), data), kNoError);
        EXPECT_EQ(flash.contents(offset, 64), data);
        EXPECT_TRUE(flash.readsArray());
    }
}

// Only byte mode adds an address line; the chip wired for its full width takes even addresses.
TEST(AmdWordMode, SendsEvenUnlockAddresses) {
    DetectedBoard board(amd({.widths = Interface::X8X16, .bits = 16}));
    EXPECT_EQ(board.startBlockErase(1), kNoError);
    EXPECT_EQ(take_bus_writes(board),
              "f0@8000 aa@8aaa 55@8554 90@8aaa f0@8000 aa@8aaa 55@8554 80@8aaa aa@8aaa 55@8554 "
              "30@8aaa");
    board.target.flash.settle();
    EXPECT_EQ(program(board, {0x34, 0x12}), kNoError);
    EXPECT_EQ(take_bus_writes(board), "aa@8aaa 55@8554 a0@8aaa 1234@8000");
}

TEST(AmdErase, SendsMaskedCommandsAndTimesTheBlock) {
    DetectedBoard board(amd({}, 2), "&repeat_cmd_bytes=1&cmd_mask=0xffff00ff");
    EXPECT_EQ(board.startBlockErase(1), kNoError);
    // The protection query comes first, whatever the scheme.
    EXPECT_EQ(take_bus_writes(board),
              "f0f0f0f0@10000 aaaa00aa@11554 55550055@10aa8 90900090@11554 "
              "f0f0f0f0@10000 aaaa00aa@11554 55550055@10aa8 80800080@11554 "
              "aaaa00aa@11554 55550055@10aa8 30300030@11554");
    EXPECT_EQ(board.bank.timed_block, 1);
    EXPECT_FALSE(board.blockEraseDone(1).value);
    board.target.flash.settle();
    EXPECT_TRUE(board.blockEraseDone(2).value);
    EXPECT_EQ(board.bank.timed_block, 1);
    EXPECT_TRUE(board.blockEraseDone(1).value);
    EXPECT_EQ(board.bank.timed_block, -1);

    // Chips unlocked at the bank's base are asked for their status there, and read in the block.
    // Their protection is asked for in the block's own bank, where it shows.
    DetectedBoard status(amd({.status_register = true}));
    record::unlock_at_base.set(status, true);
    record::dq_poll.set(status, false);
    EXPECT_EQ(status.startBlockErase(1), kNoError);
    EXPECT_EQ(take_bus_cycles(status),
              "f0@8000 aa@8aaa 55@8554 90@8aaa r@8aaa r@8000 r@8004 "
              "f0@8000 aa@aaa 55@554 80@aaa aa@aaa 55@554 30@8000");
    EXPECT_FALSE(status.blockEraseDone(1).value);
    EXPECT_EQ(take_bus_cycles(status), "70@aaa r@8000");
}

TEST(AmdErase, ReportsWhatWentWrongAndReleasesTheTimer) {
    const struct {
        ChipFaults faults;
        bool dq_poll;
        uint32_t low_voltage_mask;
        Error error;
    } cases[] = {
        {{.erase_fails = true}, true, 0, {-1, "Unknown error erasing block 1"}},
        {{.erase_never_ends = true}, true, 0, {-1, "Block 1 erase timed out"}},
        {{}, false, 0, kNoError},
        {{.erase_never_ends = true}, false, 0, {-1, "Block 1 erase timed out"}},
        {{.low_voltage = true}, false, 0x08, {-1, "Low voltage error on block 1 erase"}},
        {{.erase_fails = true},
         false,
         0x08,
         {3, "Abnormal status register after block 1 erase (0xa0)"}},
    };
    for (const auto& [faults, dq_poll, mask, error] : cases) {
        // Chips whose status register answers one read per request and sets its reserved bit.
        DetectedBoard board(amd({.status_register = true,
                                 .status_once_per_request = true,
                                 .status_reserved_bit_set = true}));
        record::dq_poll.set(board, dq_poll);
        record::erase_low_voltage_sr_mask.set(board, mask);
        board.target.flash.setFaults(faults);
        EXPECT_EQ(board.erase(1), error);
        EXPECT_EQ(board.bank.timed_block, -1) << error;
        if (faults.erase_never_ends) {
            EXPECT_EQ(board.now_s, board.bank.erase_timeout_s + 1);
        }
    }
}

TEST(AmdErase, LooksAgainAtATimeLimitShownAsTheEraseEnded) {
    DetectedBoard board(amd());
    record::dq_poll.set(board, true);
    board.target.flash.preload(0x8000, Bytes(4));
    board.target.flash.setFaults({.time_limit_glitch = true});
    EXPECT_EQ(board.erase(1), kNoError);
    EXPECT_EQ(board.target.flash.contents(0x8000, 4), Bytes(4, 0xFF));
}

// A chip that has ended reads all ones, time-limit bit included, or shows its status as ready,
// while the other still erases.
TEST(AmdErase, WaitsForEveryChipWhenTheyEndApart) {
    const DataSheet chip{.status_register = true};
    DataSheet slower = chip;
    slower.erase_reads = 12;
    for (const bool dq_poll : {true, false}) {
        for (const uint32_t slow : {0, 1}) {
            SCOPED_TRACE(std::to_string(slow) + (dq_poll ? " with data polling" : ""));
            DetectedBoard board({.bank = {chip, 2, false, {{slow, slower}}}});
            record::dq_poll.set(board, dq_poll);
            board.target.flash.preload(0x10000, Bytes(8));
            EXPECT_EQ(board.erase(1), kNoError);
            EXPECT_EQ(board.target.flash.contents(0x10000, 8), Bytes(8, 0xFF));
            EXPECT_EQ(board.bank.timed_block, -1);
        }
    }
}

TEST(AmdErase, EndsAtACommandThatTheHostFailed) {
    // The protection query leaves the chips identifying themselves, and only the reset brings
    // them back to take commands. Without the erase, their status still reads ready.
    for (const uint64_t command : {0xF0, 0x80, 0x30}) {
        DetectedBoard board(amd({.protection = Protection::Advanced, .status_register = true}));
        record::dq_poll.set(board, false);
        board.target.flash.preload(0x8000, Bytes(4));
        fail_writes_of(board, command);
        EXPECT_EQ(board.erase(1), kAccessFailed) << command;
        EXPECT_EQ(board.target.flash.contents(0x8000, 4), Bytes(4));
    }
}

TEST(AmdErase, ReadsTheStatusOfChipsWhoseBytesAreCrossed) {
    using namespace agents;
    const struct {
        ChipFaults faults;
        Error error;
    } cases[] = {
        {{}, kNoError},
        {{.erase_fails = true}, {3, "Abnormal status register after block 1 erase (0xa0)"}},
        {{.low_voltage = true}, {-1, "Low voltage error on block 1 erase"}},
    };
    for (const uint32_t bus : {16, 32}) {
        for (const auto& [faults, error] : cases) {
            SCOPED_TRACE(std::to_string(bus) + " bits: " + error.text);
            Rig rig(kSuperH, bus, kAmd | kSwapped | kNoDataPolling | kStatusAfterBuffer);
            rig.bank.erase_timeout_s = 10;
            record::erase_low_voltage_sr_mask.set(rig, 0x08);
            const BankRecord::Block block = rig.bank.block(1);
            rig.target.flash.preload(block.offset, Bytes(block.size));
            // Only the chip on the highest data lines fails.
            const uint32_t last = rig.target.setup.bank.chips - 1;
            rig.target.flash.chip(last).faults = faults;
            EXPECT_EQ(rig.erase(1), error);
            Bytes word(bus / 8, 0xFF);
            if (error) std::fill(word.end() - 2, word.end(), 0);
            EXPECT_EQ(rig.target.flash.contents(block.offset, bus / 8), word);
            EXPECT_EQ(rig.bank.timed_block, -1);
        }
    }
}

TEST(AmdErase, TimesOutOnlyTheTimedBlockAndOnlyWithATimeOut) {
    DetectedBoard board(amd());
    board.target.flash.setFaults({.erase_never_ends = true});
    board.bank.erase_timeout_s = 0;
    EXPECT_EQ(board.erase(1, 40).id, Board::kHostError);
    EXPECT_EQ(board.bank.timed_block, 1);
    const Result<bool> other = board.blockEraseDone(2);
    EXPECT_EQ(other.error, (Error{-1, "No erase was started on block 2"}));
    EXPECT_EQ(board.bank.timed_block, 1);

    board.bank.erase_timeout_s = 1;
    board.bank.timer_start_s = board.now_s;
    EXPECT_FALSE(board.blockEraseDone(1).value);

    // The erase is over for the host, which may now time another block.
    fail_calls_to(board, "target_read");
    const Result<bool> unreadable = board.blockEraseDone(1);
    EXPECT_TRUE(unreadable.value);
    EXPECT_EQ(unreadable.error, kAccessFailed);
    EXPECT_EQ(board.bank.timed_block, -1);
}

TEST(AmdErase, NeedsTheBaseAddressOnlyToUnlockThere) {
    DetectedBoard board(amd(), {}, {"get_base_address"});
    EXPECT_EQ(board.erase(1), kNoError);
    take_bus_writes(board);
    record::unlock_at_base.set(board, true);
    EXPECT_EQ(board.startBlockErase(1), (Error{-1, "The flash bank has no base address"}));
    EXPECT_EQ(take_bus_writes(board), "");
    board.reset(1);
    EXPECT_EQ(take_bus_writes(board), "f0@8000");
}

// Two chips, of which the mask leaves only the one on the low data lines. Block 1 holds 0 but for
// the first word of chip 1.
struct MaskedPair : DetectedBoard {
    explicit MaskedPair(const DataSheet& chip, const Bytes& first_word_of_chip1)
        : DetectedBoard(amd(chip, 2)) {
        record::cmd_mask_low.set(*this, 0xFFFF);
        record::cmd_mask_high.set(*this, 0);
        target.flash.preload(0x10000, Bytes(8));
        target.flash.preload(0x10002, first_word_of_chip1);
    }
};

TEST(AmdMask, KeepsTheErasingAndUnlockingFromTheChipsItLeavesOut) {
    const DataSheet advanced{.protection = Protection::Advanced};
    const DataSheet soft{.manufacturer = 0x1F, .protection = Protection::SoftLock};
    const struct {
        DataSheet chip;
        Lock lock0, lock1;
        // The sector unlock is sent whole; the unlocking of advanced chips is masked.
        Lock lock1_after;
    } cases[] = {
        {advanced, Lock::None, Lock::Dynamic, Lock::Dynamic},
        {advanced, Lock::Dynamic, Lock::Dynamic, Lock::Dynamic},
        {soft, Lock::Dynamic, Lock::Dynamic, Lock::None},
    };
    for (const auto& [chip, lock0, lock1, lock1_after] : cases) {
        // That word looks erased, as the data polling of both chips must see it.
        MaskedPair board(chip, {0xFF, 0xFF});
        board.target.flash.chip(0).setLock(1, lock0);
        board.target.flash.chip(1).setLock(1, lock1);
        EXPECT_EQ(board.erase(1), kNoError);
        EXPECT_EQ(board.target.flash.contents(0x10000, 8),
                  (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}));
        EXPECT_EQ(board.target.flash.chip(0).lock(1), Lock::None);
        EXPECT_EQ(board.target.flash.chip(1).lock(1), lock1_after);
    }
}

TEST(AmdMask, HoldsForTheProtectionQueryButNotForResets) {
    MaskedPair board({.protection = Protection::Advanced}, {0xFF, 0xFF});
    EXPECT_EQ(board.startBlockErase(1), kNoError);
    EXPECT_EQ(take_bus_writes(board),
              "f000f0@10000 aa@11554 55@10aa8 90@11554 f000f0@10000 "
              "aa@11554 55@10aa8 80@11554 aa@11554 55@10aa8 30@11554");
}

TEST(AmdMask, KeepsTheAutoselectFromTheChipsItLeavesOut) {
    DataSheet without_query;
    without_query.query.reset();
    Board board(flash_library(), {.bank = {without_query}});
    EXPECT_FALSE(board.detect("&cmd_mask=0x0").detected);
    EXPECT_TRUE(board.target.flash.readsArray());
    EXPECT_TRUE(board.detect().detected);
}

TEST(AmdMask, JudgesAnEraseByTheChipsItLeavesIn) {
    MaskedPair polled({}, {0, 0});
    polled.target.flash.chip(0).faults.erase_fails = true;
    EXPECT_EQ(polled.erase(1), (Error{-1, "Unknown error erasing block 1"}));

    // The ready bit counts in every chip, and this one shows it in its data.
    MaskedPair status({.status_register = true}, {0x80, 0});
    record::dq_poll.set(status, false);
    EXPECT_EQ(status.erase(1), kNoError);
    EXPECT_EQ(status.target.flash.contents(0x10000, 4), (Bytes{0xFF, 0xFF, 0x80, 0}));
    EXPECT_TRUE(status.target.flash.chip(1).readsArray());
}

TEST(AmdUnlock, LiftsWhatItCanAndErasesNothingOtherwise) {
    const DataSheet advanced{.protection = Protection::Advanced};
    const DataSheet password{.protection = Protection::Advanced, .password_mode = true};
    const Error still_locked{2, "Unable to unlock block 1"};
    const struct {
        DataSheet chip;
        Lock lock;
        Error error;
        bool enabled = true;
    } cases[] = {
        {advanced, Lock::Dynamic, kNoError},
        {advanced, Lock::Persistent, kNoError},
        {advanced, Lock::Permanent, still_locked},
        {advanced, Lock::Dynamic, {2, "Block 1 locked"}, false},
        {password, Lock::Persistent, {2, "Unable to unlock password protected block 1"}},
        // The password guards only the persistent bits.
        {password, Lock::Dynamic, kNoError},
        {{.manufacturer = 0x1F, .protection = Protection::SoftLock}, Lock::Dynamic, kNoError},
        {{.protection = Protection::SoftLock}, Lock::Dynamic, still_locked},
    };
    for (const auto& [chip, lock, error, enabled] : cases) {
        // The query and the sector unlock name the block; the other commands may go to the bank.
        for (const bool at_base : {false, true}) {
            DetectedBoard board(amd(chip, 2));
            record::unlock_at_base.set(board, at_base);
            board.unlock_enabled = enabled;
            board.target.flash.preload(0, Bytes(4));
            board.target.flash.preload(0x10000, Bytes(4));
            // One locked chip is enough.
            board.target.flash.chip(1).setLock(1, lock);
            EXPECT_EQ(board.erase(1), error) << at_base;
            EXPECT_EQ(board.target.flash.contents(0x10000, 4), Bytes(4, error ? 0 : 0xFF))
                << error << at_base;
            EXPECT_EQ(board.target.flash.contents(0, 4), Bytes(4));
        }
    }
}

// Such a chip ignores the erase after a brief busy time, and its first word may read erased
// already: only the protection shown in autoselect tells.
TEST(AmdUnlock, RefusesABlockThatNoUnlockingCanReach) {
    const struct {
        DataSheet chip;
        Lock lock;
        bool software_unlock;
        bool dq_poll = true;
    } cases[] = {
        {{.protection = Protection::None}, Lock::Permanent, true},
        {{.protection = Protection::None, .status_register = true}, Lock::Persistent, true, false},
        {{.manufacturer = 0x1F, .protection = Protection::SoftLock}, Lock::Dynamic, false},
        {{.protection = Protection::Advanced}, Lock::Persistent, false},
    };
    for (const auto& [chip, lock, software_unlock, dq_poll] : cases) {
        DetectedBoard board(amd(chip, 2));
        record::has_sw_block_protection.set(board, software_unlock);
        record::dq_poll.set(board, dq_poll);
        Bytes held = test_data(16);
        std::fill_n(held.begin(), 4, 0xFF);
        board.target.flash.preload(0x10000, held);
        board.target.flash.chip(1).setLock(1, lock);
        EXPECT_EQ(board.erase(1), (Error{2, "Block 1 locked"})) << static_cast<int>(lock);
        EXPECT_THAT(take_bus_writes(board), testing::Not(testing::HasSubstr("30@")));
        EXPECT_EQ(board.target.flash.contents(0x10000, 16), held);
        EXPECT_EQ(board.bank.timed_block, -1);
    }
}

// A host that asks for no errors is not told, but the chip that does not protect the block would
// still erase its half of it.
TEST(AmdUnlock, SendsNoEraseForAProtectedBlockToAHostThatWantsNoErrors) {
    DetectedBoard board(amd({.protection = Protection::None}, 2));
    board.wants_errors = false;
    const Bytes held = test_data(16);
    board.target.flash.preload(0x10000, held);
    board.target.flash.chip(1).setLock(1, Lock::Permanent);
    EXPECT_EQ(board.startBlockErase(1), kNoError);
    EXPECT_THAT(take_bus_writes(board), testing::Not(testing::HasSubstr("30@")));
    board.target.flash.settle();
    EXPECT_EQ(board.target.flash.contents(0x10000, 16), held);
    EXPECT_EQ(board.bank.timed_block, -1);
}

// Only the bank that takes the autoselect command shows the protection of its blocks; the others
// read the array, where this block's lock word reads unprotected and its first word erased.
TEST(AmdUnlock, AsksForProtectionInTheBlocksOwnBank) {
    DetectedBoard board(amd({.protection = Protection::None, .banks = 2}));
    record::unlock_at_base.set(board, true);
    Bytes held = test_data(8);
    std::fill_n(held.begin(), 2, 0xFF);
    held[4] = 0;
    board.target.flash.preload(0x28000, held);
    board.target.flash.setLock(5, Lock::Permanent);
    EXPECT_EQ(board.erase(5), (Error{2, "Block 5 locked"}));
    EXPECT_EQ(board.target.flash.contents(0x28000, 8), held);
}

// These chips decode fifteen address lines for a command, so the block's own unlock addresses
// miss them, and the bank's reach every block.
TEST(AmdUnlock, AsksChipsUnlockedAtTheBaseThereWhenTheBlockShowsNoIds) {
    for (const Lock lock : {Lock::None, Lock::Permanent}) {
        DetectedBoard board(amd({.device = 0x2235, .unlock1 = 0x5555, .unlock2 = 0x2AAA}));
        record::unlock1.set(board, 0x5555);
        record::unlock2.set(board, 0x2AAA);
        record::unlock_at_base.set(board, true);
        board.target.flash.preload(0x8000, Bytes(4));
        board.target.flash.setLock(1, lock);
        const bool locked = lock != Lock::None;
        EXPECT_EQ(board.erase(1), (locked ? Error{2, "Block 1 locked"} : kNoError));
        EXPECT_EQ(board.target.flash.contents(0x8000, 4), Bytes(4, locked ? 0 : 0xFF));
        EXPECT_TRUE(board.target.flash.readsArray());
    }
}

// The chips erase the persistent bits of all blocks at once; all but the named block get theirs
// back, chip by chip.
TEST(AmdUnlock, KeepsThePersistentProtectionOfEveryOtherBlock) {
    for (const bool at_base : {false, true}) {
        DetectedBoard board(amd({.protection = Protection::Advanced}, 2));
        record::unlock_at_base.set(board, at_base);
        Bank& flash = board.target.flash;
        const std::map<uint32_t, std::array<Lock, 2>> locks = {
            {0, {Lock::Persistent, Lock::None}}, {1, {Lock::None, Lock::Persistent}},
            {2, {Lock::Dynamic, Lock::Dynamic}}, {3, {Lock::None, Lock::Persistent}},
            {4, {Lock::Permanent, Lock::None}},  {7, {Lock::Persistent, Lock::Persistent}},
        };
        for (const auto& [block, pair] : locks) {
            for (const uint32_t chip : {0, 1}) flash.chip(chip).setLock(block, pair.at(chip));
        }
        EXPECT_EQ(board.erase(1), kNoError);
        for (uint32_t block = 0; block < flash.blocks().size(); ++block) {
            const auto held = locks.find(block);
            for (const uint32_t chip : {0, 1}) {
                const Lock before = held == locks.end() ? Lock::None : held->second.at(chip);
                EXPECT_EQ(flash.chip(chip).lock(block), block == 1 ? Lock::None : before)
                    << "block " << block << " chip " << chip << (at_base ? " at base" : "");
            }
        }
        EXPECT_TRUE(flash.readsArray());
    }
}

TEST(AmdUnlock, ErasesNoPersistentBitsOnTheWordOfAFailedRead) {
    DetectedBoard board(amd({.protection = Protection::Advanced}));
    board.target.flash.setLock(1, Lock::Permanent);
    board.target.flash.setLock(2, Lock::Persistent);
    board.fault = [&](const HostCall& call) {
        const auto& trace = board.target.flash.trace;
        const bool entered = !trace.empty() && trace.back().value == 0xC0;
        return entered && call.name == "target_read" ? kAccessFailed : kNoError;
    };
    EXPECT_EQ(board.startBlockErase(1), kAccessFailed);
    board.target.flash.settle();
    EXPECT_EQ(board.target.flash.chip(0).lock(2), Lock::Persistent);
    EXPECT_TRUE(board.target.flash.readsArray());
}

// In autoselect mode this chip shows its device code, the autoselect command itself, at the first
// unlock address; a write there does not read back.
TEST(AmdUnlock, TakesNoChipForCachedMemory) {
    DetectedBoard board(amd({.device = 0x0090, .protection = Protection::Advanced}));
    board.target.flash.preload(0x8000, Bytes(4));
    EXPECT_EQ(board.erase(1), kNoError);
    EXPECT_EQ(board.target.flash.contents(0x8000, 4), Bytes(4, 0xFF));
}

TEST(AmdUnlock, NoticesACacheInFrontOfTheBank) {
    DetectedBoard board(amd({.protection = Protection::Advanced}));
    board.target.flash.cached = true;
    EXPECT_EQ(board.startBlockErase(1), (Error{-1, "Cached memory error at address 0x10008aaa"}));
}

}  // namespace
}  // namespace test
