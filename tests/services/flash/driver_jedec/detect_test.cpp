/*
 * Runs the driver's detection against simulated flash banks and checks what it reports, what it
 * writes into the host's record and what it sends over the bus. A test describes a chip, builds a
 * board around it, then detects and compares the result flags, record fields, printed messages or
 * traced writes. Faults, register values and tracing belong to the board and must be set before
 * detection starts. Chips are found through their query table, their ids or both, so many cases
 * disable one source to show what the other still gives. The later tests check that the chips are
 * left reading their array.
 */
#include <gmock/gmock.h>

#include <set>
#include <sstream>
#include <tuple>

#include "support/flash_fixture.h"

namespace test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using EraseRegion = BankRecord::EraseRegion;

// The flags stand for chips detected, command set known and geometry taken from the query table,
// in that order. They are independent: a table with an unknown algorithm but good regions gives
// {true, false, true}.
constexpr Detection kComplete{true, true, true};
constexpr Detection kWithoutGeometry{true, true, false};
constexpr Detection kIdsOnly{true, false, false};
constexpr Detection kNothing{};

// Keeps the default chip and replaces only its query table, so a result that differs from the
// default comes from that table.
BoardSetup target_with(const QueryTable& query) {
    return {.bank = {.chip = {.query = query}}};
}

constexpr uint64_t board_flash_base = 0x1000'0000;

// Builds the whole record of one printed error. Tests compare complete records in order, so an
// extra message or a missing line end fails them.
Printed error_line(const std::string& text) {
    return {text, true, false, -1};
}

TEST(Detect, FillsTheRecordAndLeavesTheHostsBytesAlone) {
    const DataSheet chip{.widths = Interface::X8X16,
                         .device = 0x227E,
                         .device2 = 0x2221,
                         .device3 = 0x2201,
                         .regions = {{3, 64 * kKiB}, {8, 8 * kKiB}},
                         .query = QueryTable{.process = 5, .top_boot = true},
                         .buffer_bytes = 64,
                         .protection = Protection::Advanced,
                         .unlock_bypass = true};
    Board board(flash_library(), {.bank = {chip, 2}});
    // The fill shows how wide each write to the record is: 0xEEEEEE01 below means that only the
    // low byte was set.
    board.bank.arch_info.assign(32, 0xEEEEEEEE);
    ASSERT_EQ(board.detect(), kComplete);

    // 0x02AA0555 packs the two unlock addresses, and 0xEE080001 holds protection model 8 above the
    // unlock bypass flag 1, with the top byte left to the host.
    std::vector<uint32_t> expected = {
        1,    0xEEEEEE01, 0x227E,     0x2221,     0x2201, 2,          0xEE000040, 2700,
        3600, 0x02AA0555, 0xEE080001, 0xEEEEEE01, 5,      0x00010000, 0xFFFFFFFF, 0xFFFFFFFF};
    expected.resize(32, 0xEEEEEEEE);
    EXPECT_EQ(board.bank.arch_info, expected);
    // Two chips side by side double each block: 64 KiB becomes 128 KiB and 8 KiB becomes 16 KiB.
    // The second region therefore starts at 3 * 128 = 384 KiB, and its first block is number 3.
    EXPECT_EQ(board.bank.regions,
              (std::map<uint32_t, EraseRegion>{{0, {0, 0, 3, 128 * kKiB}},
                                               {1, {384 * kKiB, 3, 8, 16 * kKiB}}}));
    EXPECT_EQ(board.bank.erase_timeout_s, 16u);
    EXPECT_THAT(board.printed, IsEmpty());
}

// Without a query table nothing overwrites what detection starts from, so each starting value
// reaches the host as it is, and the fields that only a table or the database gives stay the
// host's.
TEST(Detect, StartsFromKnownValuesWhereTheChipHasNoTable) {
    Board board(flash_library(), {.bank = {.chip = {.query = {}}}});
    board.bank.arch_info.assign(32, 0xEEEEEEEE);
    ASSERT_EQ(board.detect(), kIdsOnly);

    // The first word keeps the fill because no table supplies it. The process word is 0xFFFFFFFF
    // where the chip above gave 5, and the protection model byte beside the cleared bypass flag is
    // untouched.
    std::vector<uint32_t> expected = {
        0xEEEEEEEE, 0xEEEEEE01, 0x22C4,     0xFF,       0,          4,          0xEE000000, 0, 0,
        0x02AA0555, 0xEEEE0000, 0xEEEEEE01, 0xFFFFFFFF, 0x00010000, 0xFFFFFFFF, 0xFFFFFFFF};
    expected.resize(32, 0xEEEEEEEE);
    EXPECT_EQ(board.bank.arch_info, expected);
}

TEST(Detect, ReadsWhatEachVersionOfTheExtendedTableHas) {
    // The host's record holds a protection model of its own, which the command set replaces.
    constexpr uint8_t kMajor = 0x43;
    // Version 1.1 has the bypass flag but neither model nor process, and 1.3 has all three. In 2.3
    // none of them is taken, so the minor digit counts only under major version 1.
    const struct {
        char major, minor;
        uint32_t bypass, model, process;
    } cases[] = {{'1', '1', 1, 0, UINT32_MAX},
                 {'1', '3', 1, 4, 5},
                 {'1', '4', 0, 4, 5},
                 {'2', '3', 0, 0, UINT32_MAX}};
    for (const auto& [major, minor, bypass, model, process] : cases) {
        Board board(flash_library(),
                    target_with({.minor_version = minor,
                                 .process = 5,
                                 .patches = {{kMajor, static_cast<uint8_t>(major)}}}));
        // 7 is not among the expected models, so a row that expects 0 passes only if detection
        // overwrites the field.
        record::protection_model.set(board, 7);
        ASSERT_EQ(board.detect(), kComplete) << major << minor;
        EXPECT_EQ(record::unlock_bypass.get(board), bypass) << minor;
        EXPECT_EQ(record::protection_model.get(board), model) << minor;
        EXPECT_EQ(record::process.get(board), process) << minor;
    }
}

TEST(Detect, TrustsNoTableThatDoesNotAddUp) {
    // Some faults cost only the geometry, while others discard the table and leave just the ids.
    // The size byte is a power of two, so 19 claims 512 KiB where the default chip has 256. The
    // block count is stored less one, so the bytes 0x00, 0x08 mean 0x0800 + 1 = 2049 blocks.
    const struct {
        const char* what;
        QueryTable query;
        Detection result;
        size_t regions;
    } cases[] = {
        {"boot end unknown", {.extended_table = 0x41, .minor_version = '0'}, kWithoutGeometry, 0},
        {"later version there", {.extended_table = 0x41, .minor_version = '1'}, kComplete, 1},
        {"wrong size", {.patches = {{0x27, 19}}}, kWithoutGeometry, 1},
        {"no regions", {.patches = {{0x2C, 0}}}, kWithoutGeometry, 0},
        {"unknown algorithm", {.algorithm = 0}, {true, false, true}, 1},
        {"65 regions", {.patches = {{0x2C, 65}}}, kIdsOnly, 0},
        {"2049 blocks", {.patches = {{0x2D, 0x00}, {0x2E, 0x08}}}, kIdsOnly, 0},
        {"other interface", {.patches = {{0x28, 3}}}, kIdsOnly, 0},
    };
    for (const auto& [what, query, result, regions] : cases) {
        Board board(flash_library(), target_with(query));
        EXPECT_EQ(board.detect(), result) << what;
        EXPECT_EQ(board.bank.regions.size(), regions) << what;
        // The device code comes from the id probe, so a bad table does not change it.
        EXPECT_EQ(record::did.get(board), 0x22C4u) << what;
    }

    Board disputing(flash_library(), {});
    // This host has its own answer for the device size. A size of 1 contradicts the chip's table,
    // and the geometry is then not selected even though the table is sound.
    disputing.service.offer("f2_device_size", [](const Value&) { return Fields().num("size", 1); });
    EXPECT_EQ(disputing.detect(), kWithoutGeometry);
}

TEST(Detect, FindsNothingInRamOrInAChipWithAnImpossibleId) {
    Board cached(flash_library(), {});
    cached.target.flash.cached = true;
    // Maker codes have odd parity, and 3 has two bits set, so these ids cannot be real. Without a
    // query table nothing else identifies the chip.
    Board even_parity(flash_library(), {.bank = {.chip = {.manufacturer = 3, .query = {}}}});
    for (Board* board : {&cached, &even_parity}) {
        EXPECT_EQ(board->detect(), kNothing);
        // A failed detection leaves the host's record as it was, here all zeros.
        EXPECT_EQ(board->bank.arch_info, std::vector<uint32_t>(32));
    }

    Board with_table(flash_library(), {.bank = {.chip = {.manufacturer = 3}}});
    EXPECT_EQ(with_table.detect(), kComplete);
    // The table is enough to detect the chip, but the impossible maker code is still kept out of
    // the record.
    EXPECT_EQ(record::mid.get(with_table), 0u);
}

TEST(Detect, ReadsTheIdsOfScsChipsInEachLayout) {
    const struct {
        Interface widths;
        uint32_t bits, chips;
    } cases[] = {{Interface::X8, 8, 1},
                 {Interface::X8X16, 8, 4},
                 {Interface::X16, 16, 1},
                 {Interface::X16, 16, 2},
                 {Interface::X16, 16, 4}};
    for (const auto& [widths, bits, chips] : cases) {
        for (const uint32_t maker : {0x89, 0x20}) {
            const DataSheet chip{.command_set = CommandSet::Scs,
                                 .widths = widths,
                                 .bits = bits,
                                 .manufacturer = maker,
                                 .device = 0x18};
            // The constructor has already run detection, so the record can be read at once.
            const DetectedBoard board({.bank = {chip, chips}});
            EXPECT_EQ(record::mid.get(board), maker) << chips << "x" << bits;
            EXPECT_EQ(record::did.get(board), 0x18u);
            // Within a row the two chips differ only in their maker, so the expected write buffer
            // flag follows from the maker code: set for 0x89, clear for 0x20.
            EXPECT_EQ(record::has_write_buffer.get(board), maker == 0x89);
        }
    }
}

// A host shows each print_string as one message, so the host's text and its line end go in one.
TEST(Detect, StopsAtAFailedQueryUnlessOnlyThatAccessWasRefused) {
    Board board(flash_library(), {});
    // Refusing 0x98, the command that opens the query table, ends detection: no other probe is
    // tried and the host's error is printed once.
    fail_writes_of(board, 0x98);
    EXPECT_EQ(board.detect(), kNothing);
    EXPECT_THAT(board.printed, ElementsAre(error_line(kAccessFailed.text + "\n")));

    // The message may or may not bring its own line end, and exactly one must be printed either
    // way.
    for (const std::string refusal : {"No byte access", "No byte access\n"}) {
        board.printed.clear();
        // Only 8-bit accesses are refused, so the wider ones still find the chip. The lambda
        // refers to this pass's refusal text, so it has to be replaced on every pass before the
        // board is used.
        board.fault = [&](const HostCall& call) {
            return call.fields["bits"].num() == 8 ? Error{3, refusal} : kNoError;
        };
        EXPECT_EQ(board.detect(), kComplete);
        EXPECT_THAT(board.printed, ElementsAre(error_line("No byte access\n"))) << refusal;
    }
}

TEST(Detect, WarnsOfABankThatRunsPastTheEndOfMemory) {
    // The subtraction wraps to 128 KiB below the top of the 64-bit address space. The 256 KiB chip
    // therefore runs over the end by half its size, which brings a warning but does not undo the
    // detection.
    Board board(flash_library(), {.flash_base = 0 - uint64_t{128 * kKiB}});
    EXPECT_EQ(board.detect(), kComplete);
    EXPECT_THAT(
        board.printed,
        ElementsAre(error_line("Sanity check failed: Device is mapped past the end of memory\n")));

    // The default chip holds 256 KiB, whose last byte is then the last address there is.
    Board at_the_top(flash_library(), {.flash_base = 0 - uint64_t{256 * kKiB}});
    EXPECT_EQ(at_the_top.detect(), kComplete);
    EXPECT_THAT(at_the_top.printed, IsEmpty());
}

TEST(Detect, TakesBothAlgorithmCodesOfTheScalableCommandSet) {
    for (const uint16_t algorithm : {1, 3}) {
        const DataSheet chip{.command_set = CommandSet::Scs,
                             .query = QueryTable{.algorithm = algorithm}};
        Board board(flash_library(), {.bank = {chip}});
        // The starting value 2 differs from the expected 0, so the check passes only if detection
        // itself writes the field for both algorithm codes.
        record::command_set.set(board, 2);
        EXPECT_EQ(board.detect(), kComplete) << algorithm;
        EXPECT_EQ(record::command_set.get(board), 0u) << algorithm;
        EXPECT_EQ(record::has_write_buffer.get(board), 1u) << algorithm;
    }
}

TEST(Detect, TakesItsOptions) {
    const struct {
        const char* option;
        bool repeat;
        uint64_t mask;
        bool warns = false;
    } cases[] = {
        {"repeat_cmd_bytes=1&repeat_cmd_bytes=no", false, UINT64_MAX},
        {"x&repeat_cmd_bytes=yes&cmd_mask=0xfF00f&y", true, 0xFF00F},
        {"&cmd_mask=0x&repeat_cmd_bytes=12", true, 0},
        {"&repeat_cmd_bytes=true", true, UINT64_MAX},
        {"&cmd_mask=0xf0fffffffffffff00", false, 0x0FFFFFFFFFFFFF00},
        {"&cmd_mask=0x12", false, UINT64_MAX, true},
    };
    for (const auto& [option, repeat, mask, warns] : cases) {
        const DetectedBoard board({}, option);
        EXPECT_EQ(record::repeat_cmd_bytes.get(board), repeat) << option;
        // The record keeps the mask in two 32-bit halves. The high half is widened before the
        // shift, since shifting a 32-bit value by 32 would be undefined.
        EXPECT_EQ(
            uint64_t{record::cmd_mask_high.get(board)} << 32 | record::cmd_mask_low.get(board),
            mask)
            << option;
        // The flag serves as the element count, so the expected list holds one warning or is
        // empty.
        EXPECT_EQ(board.printed,
                  std::vector(warns, error_line("Warning: could not parse cmd_mask\n")));
    }
}

// A width of 0 means that the registers give no answer, and then all four widths must be tried. In
// the id1821 rows, both registers ending in 0 give 16 bits and both ending in 1 give 8, while a
// mixed pair gives none.
TEST(Detect, ProbesOnlyTheWidthThatTheChipSelectsGive) {
    const struct {
        const char* cpu;
        std::map<uint64_t, uint32_t> registers;
        uint32_t width;
    } cases[] = {
        {"id1802",
         {{0xFFF00000, 0x04000040}, {0xFFE00000, 0x91000002}, {0xFFE00004, 0x91002001}},
         16},
        {"id1802", {{0xFFF00000, 0x05500040}, {0xFFE0001C, 0x91002002}}, 8},
        {"id1802", {{0xFFF00000, 0x04100040}, {0xFFE00000, 0x91002001}}, 0},
        {"id1821", {{0xC4000020, 0}, {0xC4000004, 0x80000000}}, 16},
        {"id1821", {{0xC4000020, 1}, {0xC4000004, 0x80000001}}, 8},
        {"id1821", {{0xC4000020, 0}, {0xC4000004, 0x80000001}}, 0},
    };
    for (const auto& [cpu, registers, width] : cases) {
        // The impossible maker and the missing table keep the chip from being found, so the driver
        // does not stop early and writes at each width it is willing to try.
        Board board(flash_library(), {.bank = {.chip = {.manufacturer = 3, .query = {}}},
                                      .flash_base = 0x9100'0000,
                                      .cpu_string = cpu});
        // The registers are read during detection, so they have to be in place before it.
        board.target.peripherals = registers;
        board.detect();
        std::set<uint32_t> written;
        for (const HostCall& call : board.calls) {
            if (call.name == "target_write") written.insert(call.fields["bits"].num());
        }
        EXPECT_EQ(written, (width != 0 ? std::set{width} : std::set<uint32_t>{8, 16, 32, 64}));
    }
}

TEST(Detect, SendsItsCommandsInTheUsualOrder) {
    const DataSheet chip{.widths = Interface::X8X16, .bits = 8, .decodes_narrow_address = true};
    Board board(flash_library(), {.bank = {chip}});
    board.target.flash.tracing = true;
    EXPECT_EQ(board.detect(), kComplete);
    // Each entry is data@address. The query command goes to 0xAA, which is word address 0x55 in
    // bytes, and the id probe uses the byte-mode unlock addresses 0xAAA and 0x555. The final f0@0
    // returns the chip to its array.
    EXPECT_EQ(take_bus_writes(board),
              "aa@555 55@2aa f0@555 98@aa f0@aaa aa@aaa 55@555 90@aaa f0@0");
    // A chip read 8 bits wide shows only the low byte of its device code, so 0x22C4 is recorded as
    // 0xC4.
    EXPECT_EQ(record::did.get(board), 0xC4u);
}

TEST(Detect, TakesTablesUpToTheLimitsOfItsRegionList) {
    const auto blocks_of = [](std::vector<uint32_t> counts) {
        std::vector<Region> regions;
        for (const uint32_t blocks : counts) regions.push_back({blocks, 256});
        return regions;
    };
    // Both limits are inclusive. The block limit applies to the sum over the regions: 1024 + 1024
    // is accepted and 1024 + 1025 is not, though each region alone is well below 2048.
    const struct {
        const char* what;
        std::vector<Region> regions;
        Detection result;
        size_t declared;
    } cases[] = {
        {"64 regions", blocks_of(std::vector<uint32_t>(64, 1)), kComplete, 64},
        {"2048 blocks", blocks_of({1024, 1024}), kComplete, 2},
        {"2049 blocks", blocks_of({1024, 1025}), kIdsOnly, 0},
    };
    for (const auto& [what, regions, result, declared] : cases) {
        // The region list runs past where the extended table usually is.
        const DataSheet chip{.regions = regions, .query = QueryTable{.extended_table = 0x140}};
        Board board(flash_library(), {.bank = {chip}});
        EXPECT_EQ(board.detect(), result) << what;
        EXPECT_EQ(board.bank.regions.size(), declared) << what;
    }
}

TEST(Detect, TakesTheInterfaceCodeFromTheLowByteOfItsField) {
    // Offset 0x29 is the high byte of the interface code. Setting it must not change the recorded
    // 1, which comes from the byte at 0x28.
    DetectedBoard board(target_with({.patches = {{0x29, 0x01}}}));
    EXPECT_EQ(record::fdi.get(board), 1u);
}

// The chip answers with bits of its own on the upper byte of its lane, which commands sent as
// repeated bytes tell the driver to ignore.
TEST(Detect, ComparesOnlyTheLowByteOfEachLaneWhenCommandBytesAreRepeated) {
    const DataSheet chip{.upper_id_bits = 0x5A00};
    Board repeated(flash_library(), {.bank = {chip}});
    // With repeated command bytes only the low byte of a lane is compared, so the 0x5A above it
    // does no harm, and the recorded device code is 0xC4 in place of 0x22C4.
    EXPECT_EQ(repeated.detect("&repeat_cmd_bytes=1"), kComplete);
    EXPECT_EQ(record::mid.get(repeated), 0x01u);
    EXPECT_EQ(record::did.get(repeated), 0xC4u);
    EXPECT_EQ(record::fdi.get(repeated), 1u);

    Board whole_words(flash_library(), {.bank = {chip}});
    // Without the option whole lanes are compared, so the extra 0x5A00 bits keep the geometry from
    // being selected for the same chip.
    EXPECT_FALSE(whole_words.detect().geometry_selected);
}

// Chips side by side are one kind of chip only where every lane shows the same device code. The
// others are detected by their query table, if they have one, but without ids.
TEST(Detect, TakesNoIdsFromChipsSideBySideWhoseDeviceCodesDiffer) {
    const struct {
        const char* layout;
        CommandSet set;
        Interface widths;
        uint32_t bits, chips;
        bool query;
    } cases[] = {
        {"amd 2x16", CommandSet::Amd, Interface::X16, 16, 2, true},
        {"amd 4x16", CommandSet::Amd, Interface::X16, 16, 4, true},
        {"amd 4x8 in byte mode", CommandSet::Amd, Interface::X8X16, 8, 4, true},
        {"amd 4x8 without table", CommandSet::Amd, Interface::X8, 8, 4, false},
        {"scs 2x16", CommandSet::Scs, Interface::X16, 16, 2, true},
        {"scs 4x16", CommandSet::Scs, Interface::X16, 16, 4, true},
        {"scs 4x8 in byte mode", CommandSet::Scs, Interface::X8X16, 8, 4, true},
        {"scs 4x8 without table", CommandSet::Scs, Interface::X8, 8, 4, false},
    };
    for (const auto& [layout, set, widths, bits, chips, query] : cases) {
        DataSheet chip{.command_set = set, .widths = widths, .bits = bits, .device = 0x2218};
        if (!query) chip.query.reset();
        // The chip on the highest data lines differs in the low byte or in the high byte.
        for (const uint32_t device : {0x2218u, 0x2219u, bits == 8 ? 0x2219u : 0x2318u}) {
            SCOPED_TRACE(layout + (" with device " + std::to_string(device)));
            DataSheet last = chip;
            last.device = device;
            // The map replaces only the chip at the highest lane, number chips - 1; the others
            // keep the common data sheet.
            Board board(flash_library(), {.bank = {chip, chips, false, {{chips - 1, last}}}});
            const bool alike = device == chip.device;
            // Differing device codes cost the ids but not the detection when a table exists.
            // Without one nothing is left to detect the chips by.
            EXPECT_EQ(board.detect().detected, alike || query);
            EXPECT_EQ(record::mid.get(board), alike ? 0x01u : 0u);
            // The recorded code is as wide as one lane: 0x18 for byte-wide chips and 0x2218 for
            // 16-bit ones.
            EXPECT_EQ(record::did.get(board),
                      alike ? chip.device & (bits == 8 ? 0xFF : 0xFFFF) : 0);
        }
    }
}

// Upper data lines that float high while a 16-bit chip shows its ids mean that it is no such chip,
// also where only the low byte of each lane is compared; only one maker's chips leave them so.
TEST(Detect, TakesNoIdsOfAWordChipWhoseUpperLinesAreUndriven) {
    for (const uint32_t maker : {0x01, 0x20}) {
        for (const char* option : {"", "&repeat_cmd_bytes=1"}) {
            Board board(flash_library(),
                        {.bank = {.chip = {.manufacturer = maker, .upper_id_bits = 0xFF00}}});
            // The result is not checked, because the default chip keeps its query table and can be
            // detected without ids. Only the recorded maker tells whether the ids were accepted.
            board.detect(option);
            EXPECT_EQ(record::mid.get(board), maker == 0x20 ? maker : 0) << maker << option;
        }
    }
}

TEST(Detect, TakesALoneChipOnlyWhereItsIdsRepeat) {
    // 8 KiB is 4096 words of 16 bits, so with such blocks the address 4096 words on is the start
    // of the next block. With 32 KiB blocks it still lies inside the first one, where no ids are
    // shown. The repeat alone is not enough either: the query signature must stand above the ids.
    const struct {
        const char* what;
        bool query_above_ids;
        uint32_t block_bytes;
        uint32_t mid;
    } cases[] = {
        // The next block is 4096 words on, and shows the ids again.
        {"query signature above the ids", true, 8 * kKiB, 0x01},
        {"ids only at the start of a block", false, 8 * kKiB, 0},
        {"nothing 4096 words on", true, 32 * kKiB, 0},
    };
    for (const auto& [what, query_above_ids, block_bytes, mid] : cases) {
        // The block count follows from the block size, so the bank holds 128 KiB in every row and
        // only its division changes.
        const DataSheet chip{.regions = {{128 * kKiB / block_bytes, block_bytes}},
                             .ids_repeat = false,
                             .query_above_ids = query_above_ids};
        Board board(flash_library(), {.bank = {chip}});
        // This chip decodes too few lines to tell the long unlock addresses from the short ones,
        // and with those the driver expects no repeat nearby. Keep to the probe that CFI names.
        board.fault = [](const HostCall& call) {
            // The mask drops the upper address bits. 0xAAAA is 0x5555 doubled, the same unlock
            // address counted in bytes on a 16-bit bus.
            const uint64_t line = call.fields["address"].address() & 0xFFFF;
            const bool long_unlock = line == 0x5555 || line == 0xAAAA;
            return call.name == "target_write" && long_unlock ? kAccessFailed : kNoError;
        };
        // The table detects the chip in all rows, so only the maker code below shows whether the
        // ids were believed.
        EXPECT_EQ(board.detect(), kComplete) << what;
        EXPECT_EQ(record::mid.get(board), mid) << what;
    }
}

TEST(Detect, TakesTheUnlockAddressesOfTheProbeForChipsOfOneMaker) {
    // The query table names no command set, so the id probes decide.
    for (const auto& [maker, unlock1, unlock2] :
         {std::tuple{0xC2u, 0x5555u, 0x2AAAu}, std::tuple{0x01u, 0x555u, 0x2AAu}}) {
        // Both chips really use the long unlock addresses 0x5555 and 0x2AAA. For maker 0xC2 the
        // record takes them from the probe that succeeded, while for maker 0x01 it keeps 0x555 and
        // 0x2AA.
        const DataSheet chip{.manufacturer = maker,
                             .query = QueryTable{.algorithm = 0},
                             .unlock1 = 0x5555,
                             .unlock2 = 0x2AAA};
        Board board(flash_library(), {.bank = {chip}});
        EXPECT_EQ(board.detect(), (Detection{true, false, true}));
        EXPECT_EQ(record::mid.get(board), maker);
        EXPECT_EQ(record::unlock1.get(board), unlock1) << maker;
        EXPECT_EQ(record::unlock2.get(board), unlock2) << maker;
    }
}

TEST(Detect, ReadsAllIdsOfChipsWiredWithTheirBytesSwapped) {
    const DataSheet chip{.device = 0x227E, .device2 = 0x2221, .device3 = 0x2201, .query = {}};
    // The last argument swaps the byte lanes. The driver has to undo that in all three device
    // codes and record it, since a code left swapped would read 0x7E22 for 0x227E.
    Board board(flash_library(), {.bank = {chip, 2, true}});
    EXPECT_EQ(board.detect(), kIdsOnly);
    EXPECT_EQ(std::vector(board.bank.arch_info.begin() + 1, board.bank.arch_info.begin() + 5),
              (std::vector<uint32_t>{0x01, 0x227E, 0x2221, 0x2201}));
    EXPECT_EQ(record::byte_swap.get(board), 1u);
}

// A debugger shows the bank's memory right after detection: the chips must read the array,
// whatever the probes found, and those still in id or query mode would show ids in its place.
TEST(DetectLeavesTheArray, ReadableWhetherAChipWasFoundOrNot) {
    const DataSheet scs{.command_set = CommandSet::Scs, .manufacturer = 0x89, .device = 0x18};
    DataSheet scs_without_table = scs;
    scs_without_table.query.reset();
    DataSheet scs_x8_without_table = scs_without_table;
    scs_x8_without_table.widths = Interface::X8;
    scs_x8_without_table.bits = 8;
    DataSheet scs_impossible = scs_without_table;
    scs_impossible.manufacturer = 3;
    // The rows cover both command sets with a table, without one and with an impossible maker. The
    // bank must return to its array on each path, including those that report nothing found.
    const struct {
        const char* what;
        DataSheet chip;
        uint32_t chips;
        bool swapped_lanes;
        Detection result;
    } cases[] = {
        {"amd with table", {}, 2, false, kComplete},
        {"amd without table, lanes swapped", {.device = 0x227E, .query = {}}, 2, true, kIdsOnly},
        {"amd with a table of no known algorithm",
         {.query = QueryTable{.algorithm = 0}},
         1,
         false,
         {true, false, true}},
        {"amd with an impossible id", {.manufacturer = 3, .query = {}}, 1, false, kNothing},
        {"scs with table", scs, 1, false, kComplete},
        {"scs without table", scs_without_table, 1, false, kIdsOnly},
        {"four byte-wide scs without table", scs_x8_without_table, 4, false, kIdsOnly},
        {"scs with an impossible id", scs_impossible, 1, false, kNothing},
    };
    for (const auto& [what, chip, chips, swapped_lanes, result] : cases) {
        Board board(flash_library(), {.bank = {chip, chips, swapped_lanes}});
        Bank& flash = board.target.flash;
        const Bytes data = test_data(16);
        flash.preload(0, data);
        EXPECT_EQ(board.detect(), result) << what;
        EXPECT_TRUE(flash.readsArray()) << what;
        // The first 16 bytes are checked because maker and device codes appear at the start of a
        // bank. A chip still in id mode would put them in place of the preloaded data.
        EXPECT_EQ(flash.read(0, 8), load_number(data, false)) << what;
        EXPECT_EQ(flash.read(8, 8), load_number(std::span(data).subspan(8), false)) << what;
    }
}

TEST(DetectLeavesTheArray, SoThatTheNextRequestIsTakenAsSent) {
    const DataSheet scs{.command_set = CommandSet::Scs, .manufacturer = 0x89, .device = 0x18};
    for (const DataSheet& chip : {DataSheet{}, scs}) {
        Board board(flash_library(), {.bank = {chip, 2}});
        ASSERT_EQ(board.detect(), kComplete);
        const Bytes data = test_data(64);
        const uint64_t address = board.blockAddress(1);
        // Programs block 1 with no reset between detection and the request. A chip left in another
        // mode could take the first command differently, and the contents checked below would not
        // match.
        EXPECT_EQ(board.programDirect(1, address, data), kNoError);
        const uint32_t offset = board.target.flash.blocks()[1].offset;
        EXPECT_EQ(board.target.flash.contents(offset, 64), data);
    }
}

// The read-array command costs one write where a query table named the command set, one for each
// command set where nothing did, and two for each width tried where nothing was found.
TEST(DetectLeavesTheArray, WithOneWriteForEachCommandThatMayBeNeeded) {
    // Traces a whole detection and returns only its last writes, so the expectations hold the
    // closing commands and not every probe before them.
    const auto last_writes = [](const DataSheet& chip, const std::string& cpu, size_t count) {
        Board board(flash_library(),
                    {.bank = {chip}, .flash_base = 0x9100'0000, .cpu_string = cpu});
        // The chip-select registers of this processor say 16 bits.
        board.target.peripherals = {{0xFFF00000, 0x04000040}, {0xFFE00000, 0x91002001}};
        board.target.flash.tracing = true;
        board.detect();
        std::vector<std::string> writes;
        std::istringstream text(take_bus_writes(board));
        for (std::string write; text >> write;) writes.push_back(write);
        // The minimum keeps the range inside the list when fewer writes were traced than asked
        // for.
        return std::vector(writes.end() - std::min(count, writes.size()), writes.end());
    };
    EXPECT_THAT(last_writes({}, "", 2), ElementsAre("90@aaa", "f0@0"));
    EXPECT_THAT(last_writes({.query = {}}, "", 3), ElementsAre("90@aaa", "f0@0", "ff@0"));
    EXPECT_THAT(last_writes({.manufacturer = 3, .query = QueryTable{.algorithm = 0}}, "", 3),
                ElementsAre("90@0", "f0@0", "ff@0"));
    // One 90@0 is followed by two closing writes at each of 8, 16, 32 and 64 bits, which makes
    // nine. The command byte is repeated across the bus, so the 32-bit reset is f0f0f0f0.
    EXPECT_THAT(last_writes({.manufacturer = 3, .query = {}}, "", 9),
                ElementsAre("90@0", "f0@0", "ff@0", "f0f0@0", "ffff@0", "f0f0f0f0@0", "ffffffff@0",
                            "f0f0f0f0f0f0f0f0@0", "ffffffffffffffff@0"));
    // The registers limit the probes to 16 bits, so one pair of closing writes is enough.
    EXPECT_THAT(last_writes({.manufacturer = 3, .query = {}}, "id1802", 3),
                ElementsAre("90@0", "f0f0@0", "ffff@0"));

    // Nothing follows an access that the host refused.
    Board refusing(flash_library(), {});
    fail_writes_of(refusing, 0x98);
    refusing.target.flash.tracing = true;
    EXPECT_EQ(refusing.detect(), kNothing);
    // The refused 0x98 does not reach the bus, and not even a read-array command follows it.
    EXPECT_EQ(take_bus_writes(refusing), "aa@555 55@2aa f0@555");
}

// The autoselect probes read the ids of scs chips too. A host that refuses the id command away
// from the bank base keeps them out, so that only the read-identifier probes can find the chips.
void keep_autoselect_out(Board& board) {
    board.fault = [](const HostCall& call) {
        if (call.name != "target_write") return kNoError;
        bool id_command = false;
        // Looks at every byte of the data, because chips side by side get the command once per
        // lane, as in 90909090.
        for (uint64_t data = call.fields["data"].lnum(); data != 0; data >>= 8) {
            id_command = id_command || (data & 0xFF) == 0x90;
        }
        // The base is a fixed constant, so a board using this must be built with it as its
        // flash_base. With another base the read-identifier commands would count as away and be
        // refused as well.
        const bool away = call.fields["address"].address() != board_flash_base;
        return id_command && away ? kAccessFailed : kNoError;
    };
}

TEST(DetectScsIds, TakesOnlyWhatRealChipsShow) {
    const DataSheet scs{.command_set = CommandSet::Scs, .manufacturer = 0x89, .device = 0x18};
    // A lone byte-wide chip that shows its query table above its ids, patched in its first bytes.
    const auto x8_showing = [&](std::vector<QueryTable::Patch> patches, uint32_t maker = 0x89) {
        DataSheet chip = scs;
        chip.widths = Interface::X8;
        chip.bits = 8;
        chip.manufacturer = maker;
        chip.ids_repeat = false;
        chip.query_above_ids = true;
        chip.query->patches = std::move(patches);
        return chip;
    };
    DataSheet x16_zero_above_ids = scs;
    x16_zero_above_ids.query.reset();
    x16_zero_above_ids.ids_repeat = false;
    DataSheet x8_without_table = scs;
    x8_without_table.query.reset();
    x8_without_table.widths = Interface::X8;
    x8_without_table.bits = 8;
    DataSheet table_of_no_algorithm = scs;
    table_of_no_algorithm.query->algorithm = 0;
    const struct {
        const char* what;
        DataSheet chip;
        uint32_t chips;
        Detection result;
        uint32_t mid;
    } cases[] = {
        {"x8 repeating both codes", x8_showing({{4, 0x89}, {9, 0x18}}), 1, kComplete, 0x89},
        {"x8 repeating the maker only", x8_showing({{4, 0x89}}), 1, kComplete, 0},
        {"x8 of an even-parity maker", x8_showing({{4, 0x88}, {9, 0x18}}, 0x88), 1, kComplete, 0},
        {"x16 reading 0 at chip address 8", x16_zero_above_ids, 1, kIdsOnly, 0x89},
        {"four x8 without table", x8_without_table, 4, kIdsOnly, 0x89},
        {"x16 with a table of no known algorithm",
         table_of_no_algorithm,
         1,
         {true, false, true},
         0x89},
    };
    for (const auto& [what, chip, chips, result, mid] : cases) {
        // The base must be the constant that keep_autoselect_out compares with, and the fault has
        // to be installed before detection.
        Board board(flash_library(), {.bank = {chip, chips}, .flash_base = board_flash_base});
        keep_autoselect_out(board);
        board.target.flash.tracing = true;
        EXPECT_EQ(board.detect(), result) << what;
        EXPECT_EQ(record::mid.get(board), mid) << what;
        // Read array first: a chip that was left waiting for data takes that as nothing.
        const std::string writes = take_bus_writes(board);
        // Four byte-wide chips make a 32-bit bus and need the command in each lane. The other rows
        // have a single chip, whose command is traced as one byte even on 16 data lines.
        const std::string probe = chips == 4 ? "ffffffff@0 90909090@0" : "ff@0 90@0";
        EXPECT_NE(writes.find(probe), std::string::npos) << what;
    }
}

// Only the table at its usual place is known to tell these.
TEST(DetectExtendedTable, IsTrustedOnlyAtItsUsualAddress) {
    // Moving the extended table from 0x40 to 0x50 is the only difference between the two chips, so
    // whatever changes in the record comes from its address.
    for (const uint16_t at : {0x40, 0x50}) {
        const DataSheet chip{.regions = {{1, 64 * kKiB}, {24, 8 * kKiB}},
                             .query = QueryTable{.extended_table = at, .top_boot = true},
                             .protection = Protection::Advanced,
                             .unlock_bypass = true};
        Board board(flash_library(), {.bank = {chip}});
        EXPECT_EQ(board.detect(), kComplete) << at;
        const bool usual = at == 0x40;
        // The top boot flag is in the extended table and reverses the order of the regions. At
        // 0x50 the flag is not used, so the 24 small blocks come first as the query table lists
        // them.
        const uint32_t first_blocks = usual ? 1 : 24;
        EXPECT_EQ(board.bank.regions.at(0).block_count, first_blocks) << at;
        EXPECT_EQ(record::unlock_bypass.get(board), usual) << at;
        // The unlock bypass and the protection model come from the same table. Away from 0x40 both
        // stay 0 although the chip has the features, yet detection is still complete.
        EXPECT_EQ(record::protection_model.get(board), usual ? 8u : 0u) << at;
    }
}

}  // namespace
}  // namespace test
