// The service's main job from end to end, on every bus layout that detection knows.
#include <gmock/gmock.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>

#include "support/flash_fixture.h"
#include "support/temp_dir.h"

namespace test {
namespace {

using enum CommandSet;
using enum Interface;

constexpr uint32_t kAmdDevice = 0x2234;
constexpr uint32_t kLongUnlockDevice = 0x2235;
constexpr uint32_t kScsDevice = 0x2236;

constexpr const char* kDatabase = R"(
jedec_chips {
    plain {
        mid = 1; did = 0x2234
        geometry { a { count = 4; size = "8KB" }; b { count = 3; size = "32KB" } }
        command_set { type = "amd"; unlock_bypass = no }
    }
    swapped {
        mid = 1; did = 0x2234; byte_swap = yes
        geometry { a { count = 4; size = "8KB" }; b { count = 3; size = "32KB" } }
        command_set { type = "amd"; unlock_bypass = no }
    }
    long_unlock {
        mid = 1; did = 0x2235; has_sw_block_protection = no
        geometry { a { count = 4; size = "8KB" }; b { count = 3; size = "32KB" } }
        command_set { type = "amd"; unlock_bypass = no; unlock_at_base = yes }
    }
    scs {
        mid = 1; did = 0x2236
        geometry { a { count = 4; size = "8KB" }; b { count = 3; size = "32KB" } }
        command_set { type = "scs" }
    }
}
)";

struct Layout {
    std::string name;
    BankWiring bank;
};

// Amd chips in byte mode take the lowest address line of their unlock cycles as their data sheets
// give it.
DataSheet chip(CommandSet set, Interface widths, uint32_t bits) {
    return {.command_set = set,
            .widths = widths,
            .bits = bits,
            .device = set == Amd ? kAmdDevice : kScsDevice,
            .regions = {{4, 8 * kKiB}, {3, 32 * kKiB}},
            .decodes_narrow_address = true};
}

// Once without any feature, and once with locks and the fastest way to program.
void add_cfi_banks(std::vector<Layout>& layouts, const std::string& name, Interface widths,
                   uint32_t bits, uint32_t chips, uint32_t query_address = 0x55) {
    for (const CommandSet set : {Amd, Scs}) {
        DataSheet setup = chip(set, widths, bits);
        setup.query->command_address = query_address;
        const std::string prefix = (set == Amd ? "Amd" : "Scs") + name;
        layouts.push_back({prefix + "Plain", {setup, chips}});
        setup.buffer_bytes = 32;
        setup.unlock_bypass = true;
        setup.protection = set == Amd ? Protection::Advanced : Protection::LockBits;
        layouts.push_back({prefix + "Featured", {setup, chips}});
    }
}

BankWiring without_cfi(CommandSet set, Interface widths, uint32_t bits, uint32_t chips) {
    BankWiring bank{chip(set, widths, bits), chips};
    bank.chip.query.reset();
    return bank;
}

BankWiring with_long_unlock(BankWiring bank) {
    bank.chip.device = kLongUnlockDevice;
    bank.chip.unlock1 = 0x5555;
    bank.chip.unlock2 = 0x2AAA;
    return bank;
}

std::vector<Layout> layouts() {
    std::vector<Layout> all;
    add_cfi_banks(all, "1xByteMode", X8X16, 8, 1);
    add_cfi_banks(all, "1x8", X8, 8, 1);
    add_cfi_banks(all, "1xWordMode", X8X16, 16, 1);
    add_cfi_banks(all, "1x16", X16, 16, 1);
    add_cfi_banks(all, "1x16FarQuery", X16, 16, 1, 0x555);
    add_cfi_banks(all, "1xHalfOf32", X16X32, 16, 1);
    add_cfi_banks(all, "2xWordMode", X8X16, 16, 2);
    add_cfi_banks(all, "2x16", X16, 16, 2);
    add_cfi_banks(all, "4xWordMode", X8X16, 16, 4);
    add_cfi_banks(all, "4x16", X16, 16, 4);
    add_cfi_banks(all, "1xFull32", X16X32, 32, 1);
    add_cfi_banks(all, "4xByteMode", X8X16, 8, 4);
    add_cfi_banks(all, "1x32", X32, 32, 1);

    BankWiring swapped = without_cfi(Amd, X16, 16, 2);
    swapped.swapped_lanes = true;
    all.insert(all.end(), {
                              {"Amd1x16NoCfi", without_cfi(Amd, X16, 16, 1)},
                              {"Amd4x8NoCfi", without_cfi(Amd, X8, 8, 4)},
                              {"Amd2x16NoCfi", without_cfi(Amd, X16, 16, 2)},
                              {"Amd1xByteModeNoCfi", without_cfi(Amd, X8X16, 8, 1)},
                              {"Amd1x8NoCfi", without_cfi(Amd, X8, 8, 1)},
                              {"Amd1x8LongUnlock", with_long_unlock(without_cfi(Amd, X8, 8, 1))},
                              {"Amd1x16LongUnlock", with_long_unlock(without_cfi(Amd, X16, 16, 1))},
                              {"Amd4x16NoCfi", without_cfi(Amd, X16, 16, 4)},
                              {"Amd2x16Swapped", swapped},
                              {"Scs4x8NoCfi", without_cfi(Scs, X8, 8, 4)},
                              {"Scs1x16NoCfi", without_cfi(Scs, X16, 16, 1)},
                          });
    return all;
}

// A 16/32-bit chip that half-width commands get through to looks like one wired for 16 bits.
void refuse_narrow_writes(Board& board) {
    board.fault = [](const HostCall& call) {
        const bool narrow = call.name == "target_write" && call.fields["bits"].num() < 32;
        return narrow ? Error{3, "The bus takes only whole words"} : kNoError;
    };
}

class Programming : public testing::TestWithParam<Layout> {};

TEST_P(Programming, LeavesExactlyTheDataInTheFlash) {
    const BankWiring& setup = GetParam().bank;
    const TempDir directory;
    directory.write("flash/flash_chips_jedec.odb", kDatabase);

    for (const bool big_endian : {false, true}) {
        SCOPED_TRACE(big_endian ? "big-endian" : "little-endian");
        Board board(flash_library(), {.bank = setup, .big_endian = big_endian});
        board.recording = false;
        board.reported_ram_bytes = 0;
        if (setup.chip.widths == X16X32 && setup.chip.bits == 32) refuse_narrow_writes(board);
        Bank& flash = board.target.flash;
        Bytes expected = test_data(flash.size(), 7);
        flash.preload(0, expected);

        Detection found = board.detect();
        ASSERT_EQ(found,
                  (Detection{true, setup.chip.query.has_value(), setup.chip.query.has_value()}));
        if (!setup.chip.query) {
            ASSERT_EQ(board.findChipInDb(found, {.user = directory.path()}),
                      (Detection{false, true, true}));
        }
        EXPECT_EQ(board.bank.device_bits, setup.chip.bits * setup.chips);
        EXPECT_EQ(board.bank.chip_bits, setup.chip.bits);
        ASSERT_EQ(board.bank.blockCount(), flash.blocks().size());

        // A boot block and a main block.
        for (const int32_t block : {1, 5}) {
            const auto [offset, bytes] = flash.blocks()[block];
            if (setup.chip.protection != Protection::None) flash.setLock(block, Lock::Dynamic);
            // Ends inside a word and inside a buffer, and has a stretch that needs no programming.
            Bytes data = test_data(301, block);
            std::fill_n(data.begin() + 64, 64, 0xFF);
            const uint32_t start = offset + bytes - 512;

            ASSERT_EQ(board.erase(block), kNoError);
            ASSERT_EQ(board.programDirect(block, board.target.setup.flash_base + start, data),
                      kNoError);
            board.reset(block);
            std::fill_n(expected.begin() + offset, bytes, 0xFF);
            std::copy(data.begin(), data.end(), expected.begin() + start);
        }
        EXPECT_TRUE(flash.readsArray());
        EXPECT_TRUE(flash.contents() == expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Banks, Programming, testing::ValuesIn(layouts()),
                         [](const auto& row) { return row.param.name; });

TEST(PartialWord, KeepsTheFlashBytesThatFollowTheData) {
    for (const CommandSet set : {Amd, Scs}) {
        for (const uint32_t buffer_bytes : {0, 32}) {
            for (const bool big_endian : {false, true}) {
                DataSheet setup = chip(set, X32, 32);
                setup.buffer_bytes = buffer_bytes;
                DetectedBoard board({.bank = {setup}, .big_endian = big_endian});
                board.target.flash.preload(5, Bytes{0x12, 0x34, 0x56, 0x78});
                // The chips are not in read mode, as after a lock test.
                board.detect();
                EXPECT_EQ(board.programDirect(0, board.blockAddress(0), Bytes{1, 2, 3, 4, 5}),
                          kNoError);
                EXPECT_EQ(board.target.flash.contents(0, 10),
                          (Bytes{1, 2, 3, 4, 5, 0x12, 0x34, 0x56, 0x78, 0xFF}));
            }
        }
    }
}

TEST(PartialWord, IsRefusedAtTheStart) {
    for (const CommandSet set : {Amd, Scs}) {
        DetectedBoard board({.bank = {chip(set, X16, 16)}});
        EXPECT_EQ(board.programDirect(0, board.blockAddress(0) + 1, Bytes(4)),
                  (Error{-1, "Flash address 0x10000001 is not aligned to the bus"}));
        EXPECT_EQ(take_bus_writes(board), "");
    }
}

// With two chips side by side, a start on the second chip's word is inside a bus word.
TEST(PartialWord, IsRefusedAtTheStartOfTheSecondChipsWord) {
    for (const CommandSet set : {Amd, Scs}) {
        DetectedBoard board({.bank = {chip(set, X16, 16), 2}, .cpu_string = "mips32"});
        const uint64_t start = board.blockAddress(1) + 2;
        char text[64];
        std::snprintf(text, sizeof text, "Flash address 0x%.8llx is not aligned to the bus",
                      static_cast<unsigned long long>(start));
        const Error unaligned{-1, text};
        EXPECT_EQ(board.programDirect(1, start, Bytes(8)), unaligned);
        board.target.loadRam(board.bufferAddress(), Bytes(8));
        EXPECT_EQ(board.copyToFlash(1, board.bufferAddress(), board.bufferAddress() + 8, start),
                  unaligned);
        EXPECT_EQ(take_bus_writes(board), "");
    }
}

// A status or data read that fails is never taken for the chips being done, even where what it
// answers would look so: the request ends with the host's error and sends nothing more.
TEST(FailedPollRead, IsNeverTakenForDone) {
    const struct {
        const char* what;
        CommandSet set;
        uint32_t buffer_bytes;
    } cases[] = {{"scs words", Scs, 0}, {"scs buffers", Scs, 32}, {"amd words", Amd, 0}};
    for (const auto& [what, set, buffer_bytes] : cases) {
        DataSheet setup = chip(set, X16, 16);
        setup.buffer_bytes = buffer_bytes;
        DetectedBoard board({.bank = {setup}});
        const Bytes data = test_data(64);
        const uint64_t start = board.blockAddress(1);
        bool failed = false;
        size_t writes_after = 0;
        // The first read fails, and answers the ready status, or the data that it polls for.
        board.service.offer("target_read", [&](const Value& in) {
            const uint64_t address = in["address"].address();
            const uint32_t bytes = in["bits"].num() / 8;
            const bool fails = !std::exchange(failed, true);
            uint64_t value = board.target.read(address, bytes).value_or(0);
            if (fails)
                value = set == Amd ? load_number(std::span(data).first(bytes), false) : 0xFFFF;
            const Fields einfo =
                fails ? Fields().num("id", kAccessFailed.id).str("str", kAccessFailed.text)
                      : Fields().num("id", 0).null("str");
            return Fields().record("einfo", einfo).lnum("val", value);
        });
        board.on_call = [&](const HostCall& call) {
            writes_after += failed && call.name.starts_with("target_write");
        };
        EXPECT_EQ(board.programDirect(1, start, data), kAccessFailed) << what;
        EXPECT_EQ(writes_after, 0u) << what;
    }
}

TEST(WriteBuffer, IsFilledNoFurtherThanAByteCanCount) {
    for (const CommandSet set : {Amd, Scs}) {
        DataSheet setup = chip(set, X8X16, 8);
        setup.buffer_bytes = 512;
        DetectedBoard board({.bank = {setup}});
        const Bytes data = test_data(1024);
        EXPECT_EQ(board.programDirect(0, board.blockAddress(0), data), kNoError);
        EXPECT_TRUE(board.target.flash.contents(0, 1024) == data);
    }
}

// Erases and programs a locked block, and answers the first error.
Error update_block(Board& board, int32_t block, const Bytes& data) {
    board.target.flash.setLock(block, Lock::Dynamic);
    if (Error error = board.erase(block)) return error;
    return board.programDirect(block, board.blockAddress(block), data);
}

BoardSetup lockable_target(CommandSet set, uint32_t buffer_bytes) {
    DataSheet setup = chip(set, X16, 16);
    setup.buffer_bytes = buffer_bytes;
    setup.protection = set == Amd ? Protection::Advanced : Protection::LockBits;
    return {.bank = {setup}};
}

TEST(FailedAccess, IsReportedUnlessTheFlashIsRightAllTheSame) {
    for (const BoardSetup& setup :
         {lockable_target(Amd, 0), lockable_target(Scs, 0), lockable_target(Scs, 4)}) {
        const Bytes data = test_data(setup.bank.chip.command_set == Amd ? 2 : 8);
        bool injected = true;
        for (size_t n = 1; injected; ++n) {
            DetectedBoard board(setup);
            Bank& flash = board.target.flash;
            Bytes expected = test_data(3 * 8 * kKiB, 7);
            flash.preload(0, expected);
            size_t accesses = 0;
            board.fault = [&](const HostCall&) {
                return ++accesses == n ? kAccessFailed : kNoError;
            };

            const Error error = update_block(board, 1, data);
            injected = accesses >= n;
            EXPECT_TRUE(injected || !error) << error;
            Bytes block = data;
            block.resize(8 * kKiB, 0xFF);
            if (error) block = flash.contents(8 * kKiB, 8 * kKiB);
            std::copy(block.begin(), block.end(), expected.begin() + 8 * kKiB);
            EXPECT_TRUE(flash.contents(0, 3 * 8 * kKiB) == expected) << "access " << n;
        }
    }
}

TEST(DroppedLink, EndsTheRequestWithoutWaitingForTheChips) {
    BoardSetup setup = lockable_target(Amd, 0);
    DetectedBoard board(setup);
    board.wants_errors = false;
    board.target.flash.hangProgrammingAt(0);
    board.dropLinkAt(20);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(board.programDirect(0, board.blockAddress(0), test_data(64)), ProtocolError);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

}  // namespace
}  // namespace test
