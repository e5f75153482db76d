// The other tests are only as good as the chip models are unforgiving.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "support/chips/chip.h"

namespace test {
namespace {

using Cycles = std::initializer_list<std::pair<uint32_t, uint32_t>>;

// Writes the cycles in the order given with no read between them, so a command can reach a chip
// whose last operation has not yet been seen to finish. Several tests below depend on that.
void send(Chip& chip, Cycles cycles) {
    for (const auto& [address, data] : cycles) chip.write(address, data);
}

TEST(ChipModels, AmdProgramsOnlyAfterTheRightUnlockAndOnlyClearsBits) {
    const auto chip = Chip::create({});
    chip->setCell(8, 0x0FF0);
    // The second unlock write goes to 0x2AB in place of 0x2AA. That breaks the sequence, so the
    // closing write of 0 is no program data and the word keeps 0x0FF0.
    send(*chip, {{0x555, 0xAA}, {0x2AB, 0x55}, {0x555, 0xA0}, {8, 0}});
    EXPECT_EQ(chip->read(8), 0x0FF0u);

    // Programming can only clear bits, so the word ends as 0x0FF0 & 0x3C3C = 0x0C30. Bit 7 of the
    // data is 0, so the busy chip shows it as 1: first 0xC0 with bit 6 set, then 0x80 with bit 6
    // toggled.
    send(*chip, {{0x555, 0xAA}, {0x2AA, 0x55}, {0x555, 0xA0}, {8, 0x3C3C}});
    EXPECT_EQ(chip->read(8), 0xC0u) << "bit 7 inverted, bit 6 toggling";
    send(*chip, {{0x555, 0xAA}, {0x2AA, 0x55}, {0x555, 0xA0}, {9, 0}});
    EXPECT_EQ(chip->read(8), 0x80u);
    EXPECT_EQ(chip->read(8), 0x0C30u);
    EXPECT_EQ(chip->read(9), 0xFFFFu) << "a busy chip takes no command";
}

TEST(ChipModels, AmdAbortsABufferThatCrossesAPageUntilTheLongReset) {
    const auto chip = Chip::create({.buffer_bytes = 32});
    // A 32-byte buffer covers 16 words, so word 15 ends one page and word 16 starts the next. The
    // count of 1 announces two words, and the second one lands outside the page.
    send(*chip, {{0x555, 0xAA}, {0x2AA, 0x55}, {15, 0x25}, {15, 1}, {15, 0}, {16, 0}, {15, 0x29}});
    // A plain 0xF0 does not end the abort. Only the reset that follows both unlock writes brings
    // the array back, with word 15 still erased.
    send(*chip, {{0, 0xF0}});
    EXPECT_FALSE(chip->readsArray());
    send(*chip, {{0x555, 0xAA}, {0x2AA, 0x55}, {0x555, 0xF0}});
    EXPECT_EQ(chip->read(15), 0xFFFFu);
}

TEST(ChipModels, AmdTakesACommandOnlyWhereItDecodesItAndLeavesAModeOnlyByItsExit) {
    constexpr uint32_t kBlock1 = 0x4000;
    const auto soft = Chip::create({.protection = Protection::SoftLock});
    soft->setLock(1, Lock::Dynamic);
    // The second write counts only at offset 0x2AA of the block: 0x70 at offset 0x555 leaves block
    // 1 locked.
    send(*soft, {{0x555, 0xAA}, {kBlock1 + 0x555, 0x70}});
    EXPECT_EQ(soft->lock(1), Lock::Dynamic);
    send(*soft, {{0x555, 0xAA}, {kBlock1 + 0x2AA, 0x70}});
    EXPECT_EQ(soft->lock(1), Lock::None);

    const auto advanced = Chip::create({.protection = Protection::Advanced});
    // 0xE0 opens a mode in which reads show the block's dynamic bit. A plain 0xF0 does not leave
    // it; the pair 0x90, 0 does.
    send(*advanced, {{0x555, 0xAA}, {0x2AA, 0x55}, {0x555, 0xE0}, {0, 0xF0}});
    EXPECT_FALSE(advanced->readsArray());
    EXPECT_EQ(advanced->read(0), 1u) << "the block's dynamic bit";
    send(*advanced, {{0, 0x90}, {0, 0}});
    EXPECT_TRUE(advanced->readsArray());
}

TEST(ChipModels, ScsKeepsItsErrorBitsUntilTheyAreCleared) {
    const auto chip = Chip::create({.command_set = CommandSet::Scs, .program_reads = 1});
    chip->setLock(0, Lock::Dynamic);
    send(*chip, {{4, 0x40}, {4, 0}});
    EXPECT_EQ(chip->read(4), 0u);
    // 0x92 is ready (0x80) with the program error (0x10) and the locked block (0x02). The single
    // read before it showed 0 because program_reads is 1.
    EXPECT_EQ(chip->read(4), 0x92u);
    // 0xFF is not the erase confirm, so the sequence fails and adds 0x20 to the bits still held:
    // 0x92 | 0x20 = 0xB2. Only 0x50 takes the status back to 0x80.
    send(*chip, {{4, 0x20}, {4, 0xFF}});
    EXPECT_EQ(chip->read(4), 0xB2u);
    send(*chip, {{4, 0x50}});
    EXPECT_EQ(chip->read(4), 0x80u);
    EXPECT_EQ(chip->cell(4), 0xFFFFu);
}

// Silicon stays ready after a clear; some emulated chips read busy until an operation starts.
TEST(ChipModels, ScsThatReadsBusyAfterAClearUntilAnOperationStarts) {
    const std::pair<const char*, std::vector<std::pair<uint32_t, uint32_t>>> starts[] = {
        {"program", {{4, 0x40}, {4, 0}}},
        {"alternate program", {{4, 0x10}, {4, 0}}},
        {"erase", {{4, 0x20}, {4, 0xD0}}},
        {"buffer", {{4, 0xE8}}},
    };
    for (const auto& [name, start] : starts) {
        for (const bool busy_after_clear : {false, true}) {
            SCOPED_TRACE(std::string(name) + (busy_after_clear ? ", busy after a clear" : ""));
            // With no busy reads after a program or an erase, a status of 0 can come only from the
            // clear, not from an operation in progress.
            const auto chip = Chip::create({.command_set = CommandSet::Scs,
                                            .buffer_bytes = 4,
                                            .status_busy_after_clear = busy_after_clear,
                                            .program_reads = 0,
                                            .erase_reads = 0});
            const uint32_t after_clear = busy_after_clear ? 0u : 0x80u;
            send(*chip, {{4, 0x50}, {4, 0x70}});
            EXPECT_EQ(chip->read(4), after_clear);
            // Neither a mode nor another request for the status starts an operation.
            send(*chip, {{4, 0xFF}, {4, 0x90}, {4, 0x70}});
            EXPECT_EQ(chip->read(4), after_clear);
            for (const auto& [address, data] : start) chip->write(address, data);
            EXPECT_EQ(chip->read(4), 0x80u);
        }
    }
}

TEST(ChipModels, ScsRefusesABufferThatCrossesItsPage) {
    const auto chip =
        Chip::create({.command_set = CommandSet::Scs, .buffer_bytes = 32, .program_reads = 1});
    // Words 15 and 16 lie on two sides of a 16-word page boundary, so the confirm is refused as a
    // whole: neither word changes, not even the one inside the first page.
    send(*chip, {{15, 0xE8}, {15, 1}, {15, 0}, {16, 0}, {15, 0xD0}});
    EXPECT_EQ(chip->read(15), 0xB0u) << "a sequence error";
    EXPECT_EQ(chip->cell(15), 0xFFFFu);
    EXPECT_EQ(chip->cell(16), 0xFFFFu);
    // The 0x50 has to come first, or the old error bits would still show in the status. Words 16
    // and 17 share a page, so this buffer is programmed after one busy read.
    send(*chip, {{0, 0x50}, {16, 0xE8}, {16, 1}, {16, 0}, {17, 0}, {16, 0xD0}});
    EXPECT_EQ(chip->read(16), 0u);
    EXPECT_EQ(chip->read(16), 0x80u);
    EXPECT_EQ(chip->cell(17), 0u);
}

TEST(ChipModels, ScsThatNeedsTheStatusAfterABufferRefusesTheNextOneWithoutIt) {
    const auto chip = Chip::create({.command_set = CommandSet::Scs,
                                    .buffer_bytes = 4,
                                    .status_after_buffer = true,
                                    .program_reads = 0});
    // The request at word 2 follows the confirm with no status read between them, so it is refused
    // although program_reads is 0.
    send(*chip, {{0, 0xE8}, {0, 1}, {0, 0}, {1, 0}, {0, 0xD0}, {2, 0xE8}});
    EXPECT_EQ(chip->read(2), 0u) << "busy, so the buffer is taken";
    send(*chip, {{2, 0xE8}});
    EXPECT_EQ(chip->read(2), 0xB0u);
    EXPECT_EQ(chip->cell(0), 0u);
    // The status has been read by now, so once 0x50 has cleared the 0xB0 the same request is
    // accepted and its buffer programmed.
    send(*chip, {{2, 0x50}, {2, 0xE8}, {2, 1}, {2, 0}, {3, 0}, {2, 0xD0}});
    EXPECT_EQ(chip->read(2), 0x80u);
    send(*chip, {{4, 0xE8}});
    EXPECT_EQ(chip->read(4), 0x80u) << "the buffer is free";
}

TEST(ChipModels, ScsCanShowOneErrorBitAlone) {
    for (const uint8_t bit : {0x10, 0x08, 0x02}) {
        const auto chip = Chip::create({.command_set = CommandSet::Scs, .program_reads = 0});
        // The fault makes the program fail and narrows the status to one error bit, such as 0x80 |
        // 0x08 = 0x88. The word stays erased in each case.
        chip->faults = {.low_voltage = true, .error_bits = bit};
        send(*chip, {{4, 0x40}, {4, 0}});
        EXPECT_EQ(chip->read(4), 0x80u | bit);
        EXPECT_EQ(chip->cell(4), 0xFFFFu);
    }
}

TEST(ChipModels, AmdStatusOncePerRequestShowsTheArrayAgain) {
    const auto chip = Chip::create({.status_register = true,
                                    .status_once_per_request = true,
                                    .status_reserved_bit_set = true,
                                    .program_reads = 0});
    send(*chip, {{0x555, 0xAA}, {0x2AA, 0x55}, {0x555, 0xA0}, {4, 0x1234}, {0x555, 0x70}});
    // 0x81 is ready (0x80) plus the reserved bit 0. One request buys one status read, so the next
    // read already returns the programmed 0x1234.
    EXPECT_EQ(chip->read(4), 0x81u);
    EXPECT_EQ(chip->read(4), 0x1234u);
    send(*chip, {{0x555, 0x70}});
    EXPECT_EQ(chip->read(4), 0x81u);
}

TEST(ChipModels, ScsThatAnswersTheBufferCommandWithItsExtendedStatus) {
    const auto chip = Chip::create({.command_set = CommandSet::Scs,
                                    .buffer_bytes = 4,
                                    .extended_status_for_buffer = true,
                                    .array_after_failed_buffer = true,
                                    .program_reads = 0});
    // Bit 0 of word 1 cannot be cleared, so programming 0 there leaves 1 and the buffer fails.
    chip->faults.stuck = ChipFaults::StuckBits{.word = 1, .mask = 1};
    send(*chip, {{0, 0xE8}, {0, 1}, {0, 0}, {1, 0}, {0, 0xD0}});
    EXPECT_EQ(chip->read(1), 1u) << "the array, after a failed buffer";
    send(*chip, {{0, 0x70}});
    EXPECT_EQ(chip->read(0), 0x90u);
    send(*chip, {{4, 0xE8}});
    EXPECT_EQ(chip->read(4), 0x80u) << "the buffer is free, whatever the status holds";
    // A 4-byte buffer covers two words, so words 5 and 6 lie in different pages. The chip accepts
    // the data and refuses only the confirm, which turns the held 0x90 into 0xB0.
    send(*chip, {{4, 1}, {5, 0}, {6, 0}, {4, 0xD0}});
    EXPECT_EQ(chip->read(5), 0xFFFFu) << "refused at its confirm";
    send(*chip, {{4, 0x70}});
    EXPECT_EQ(chip->read(4), 0xB0u);
}

}  // namespace
}  // namespace test
