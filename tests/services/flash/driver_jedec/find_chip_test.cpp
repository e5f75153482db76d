#include <gmock/gmock.h>
#include <filesystem>
#include <sstream>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>
#endif

#include "services/flash/driver_jedec/chip_db.h"
#include "support/file_faults.h"
#include "support/flash_fixture.h"
#include "support/fresh_process.h"
#include "support/temp_dir.h"

namespace test {
namespace {

using testing::AllOf;
using testing::ElementsAre;
using testing::EndsWith;
using testing::HasSubstr;
using testing::IsEmpty;
using EraseRegion = BankRecord::EraseRegion;

constexpr Detection kBothSelected{false, true, true};
constexpr const char* kFile = "flash/flash_chips_jedec.odb";

// The library reads its database once, so each test has one, and its cases differ in the chip.
class FindChip : public testing::Test {
protected:
    FindChip() {
        board.reported_ram_bytes = 0;
        record::mid.set(board, 0x01);
    }

    void writeChips(const std::string& entries, const std::string& folder = "user") {
        directory.write(folder + "/" + kFile, "jedec_chips {\n" + entries + "\n}\n");
    }

    Detection lookUp(uint32_t did, Detection so_far = {}) {
        record::did.set(board, did);
        board.printed.clear();
        return board.findChipInDb(so_far,
                                  {directory / "user", directory / "site", directory / "default"});
    }

    // All that was printed after the line with the ids.
    std::vector<Printed> verdict() const {
        return {board.printed.begin() + 1, board.printed.end()};
    }

    TempDir directory;
    // Two 16-bit chips, for 2.7 to 3.6 V.
    DetectedBoard board{{.bank = {.chips = 2}, .flash_base = 0xFF00'0000}};
};

TEST_F(FindChip, ShowsTheIdsAndMissesTheDatabase) {
    const Printed no_database{"Warning: No chip definitions found for JEDEC flash\n", true, false};
    // Directories without the file are passed over in silence.
    testing::internal::CaptureStderr();
    EXPECT_EQ(lookUp(0x7E, {true, true, false}), (Detection{false, true, false}));
    EXPECT_THAT(testing::internal::GetCapturedStderr(), IsEmpty());
    EXPECT_THAT(board.printed,
                ElementsAre(Printed{"JEDEC, Manufacturer ID: 0x01 Device ID: 0x007e FDI: 16-bit\n",
                                    false, true},
                            no_database));

    // Too late: the first lookup has loaded the database.
    writeChips("a { mid = 1; did = 0x7e }");
    board.bank.chip_bits = 8;
    record::did2.set(board, 0x21);
    record::fdi.set(board, 9);
    lookUp(0x7E);
    EXPECT_THAT(
        board.printed,
        ElementsAre(Printed{"JEDEC, Manufacturer ID: 0x01 Device ID: 0x7e:0x21:0x00 FDI: Error\n",
                            false, true},
                    no_database));

    // Only the low byte of the second id says that there is none.
    record::did2.set(board, 0x01FF);
    const std::pair<uint32_t, std::string> suffixes[] = {{0, " FDI: 8-bit"},
                                                         {1, " FDI: 16-bit"},
                                                         {2, " FDI: 8/16-bit"},
                                                         {3, " FDI: 32-bit"},
                                                         {4, ""},
                                                         {5, " FDI: 16/32-bit"}};
    for (const auto& [fdi, suffix] : suffixes) {
        record::fdi.set(board, fdi);
        lookUp(0x7E);
        EXPECT_EQ(
            board.printed.at(0),
            (Printed{"JEDEC, Manufacturer ID: 0x01 Device ID: 0x7e" + suffix + "\n", false, true}));
    }

    record::mid.set(board, 0);
    lookUp(0x7E);
    EXPECT_THAT(board.printed, IsEmpty());
}

TEST_F(FindChip, TakesTheFirstEntryThatPassesEveryTest) {
    const std::pair<const char*, bool> cases[] = {
        {"mid = 0x301", true},
        {"mid = 2", false},
        {"did2 = 0x12221; did3 = 0x32201", true},
        {"did2 = 0x2221", false},
        {"did3 = 5", true},
        {"logic_voltage = \"3.3\"", true},
        {"logic_voltage = \"3.6\"", false},
        {"logic_voltage = \"2.7\"", false},
        {"logic_voltage = \"1e999\"", false},
        {"logic_voltage = 5", true},
        {"fdi = \"16\"", true},
        {"fdi = \"8,16\"", false},
        {"fdi = 8", true},
        {"process = 0", true},
        {"process = 1", false},
        {"byte_swap = yes", false},
    };
    std::string entries;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string ids = std::to_string(i) + " { mid = 1; did = " + std::to_string(i);
        entries += "tested" + ids + "; name = \"tested\"; " + cases[i].first + " }\n";
        entries += "fallback" + ids + "; name = \"fallback\" }\n";
    }
    writeChips(entries);
    record::did2.set(board, 0x2221);
    record::did3.set(board, 0x2201);
    for (uint32_t i = 0; i < std::size(cases); ++i) {
        lookUp(i, kBothSelected);
        const std::string name = cases[i].second ? "tested" : "fallback";
        EXPECT_THAT(verdict(), ElementsAre(Printed{"Detected 2 16-bit " + name + " flash chips\n"}))
            << cases[i].first;
    }
}

TEST_F(FindChip, TestsNoVoltageOfAChipThatGaveNoSupplyRange) {
    writeChips("a { mid = 1; did = 1; name = \"a\"; logic_voltage = \"5.0\" }");
    record::vcc_min_mv.set(board, 0);
    record::vcc_max_mv.set(board, 0);
    lookUp(1, kBothSelected);
    EXPECT_THAT(verdict(), ElementsAre(Printed{"Detected 2 16-bit a flash chips\n"}));

    record::vcc_max_mv.set(board, 3600);
    lookUp(1, kBothSelected);
    EXPECT_THAT(verdict(), IsEmpty());
}

// 2.01 is a little less than 201/100 as a double, so a voltage cut to whole millivolts without
// rounding would fall on the chip's lowest one.
TEST_F(FindChip, TakesAThirdIdOfZeroAndTheVoltageToTheNearestMillivolt) {
    writeChips(
        "a { mid = 1; did = 1; did2 = 0x2221; name = \"a\" }\n"
        "b { mid = 1; did = 2; logic_voltage = \"2.01\"; name = \"b\" }");
    record::did2.set(board, 0x2221);
    record::did3.set(board, 0);
    lookUp(1, kBothSelected);
    EXPECT_THAT(verdict(), ElementsAre(Printed{"Detected 2 16-bit a flash chips\n"}));

    record::did2.set(board, 0xFF);
    record::vcc_min_mv.set(board, 2009);
    lookUp(2, kBothSelected);
    EXPECT_THAT(verdict(), ElementsAre(Printed{"Detected 2 16-bit b flash chips\n"}));
}

TEST_F(FindChip, AnEntryMustOfferTheWidthAtWhichTheChipIsWired) {
    const std::pair<std::string, std::vector<uint32_t>> cases[] = {
        {"8", {8}}, {"16", {16}}, {"32", {32}}, {"8,16", {8, 16}}, {"32,16", {16, 32}}};
    std::string entries;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string ids = std::to_string(i) + " { mid = 1; did = " + std::to_string(i);
        entries += "tested" + ids + "; name = \"tested\"; fdi = \"" + cases[i].first + "\" }\n";
        entries += "fallback" + ids + "; name = \"fallback\" }\n";
    }
    writeChips(entries);
    for (uint32_t i = 0; i < std::size(cases); ++i) {
        std::vector<uint32_t> taken_at;
        for (const uint32_t bits : {8, 16, 32}) {
            board.bank.chip_bits = board.bank.device_bits = bits;
            record::fdi.set(board, static_cast<uint32_t>(DeviceInterface::Unknown));
            lookUp(i, kBothSelected);
            const Printed taken{"Detected 1 " + std::to_string(bits) + "-bit tested flash chip\n"};
            if (board.printed.back() == taken) taken_at.push_back(bits);
        }
        EXPECT_EQ(taken_at, cases[i].second) << cases[i].first;
    }
}

TEST_F(FindChip, CopiesTheEntryIntoTheRecordWithTheLaterDirectoryWinning) {
    writeChips(R"(a {
        mid = 1; did = 7; fdi = "16,8"; erase_timeout_s = 1; sr_after_buffer_program = yes
        has_sw_block_protection = no; erase_low_voltage_sr_mask = 0x108
        command_set {
            type = "AMD"; unlock_bypass = yes; unlock_at_base = yes; buf_size = 0x10020
            unlock1 = 0x5555; protection_model = 8; silicon_rev = 3; dq_poll = no
        }
    })");
    writeChips("a { erase_timeout_s = 2; name = \"site\" }", "site");
    writeChips("a { erase_timeout_s = 3 }", "default");
    record::command_set.set(board, 0);
    record::fdi.set(board, 4);
    board.bank.device_bits = 16;

    EXPECT_EQ(lookUp(7, {true, false, true}), kBothSelected);
    EXPECT_THAT(verdict(), ElementsAre(Printed{"Detected 1 16-bit site flash chip\n"}));
    EXPECT_EQ(board.bank.erase_timeout_s, 3u);
    EXPECT_EQ(std::vector(board.bank.arch_info.begin(), board.bank.arch_info.begin() + 14),
              (std::vector<uint32_t>{1, 1, 7, 0xFF, 0, 2, 0x08010020, 2700, 3600, 0x02AA5555,
                                     0x00080101, 0, 3, 0}));
}

// What detection found stays unless the section's command set owns the field: an amd section
// puts its own defaults in place of the bypass, base and polling flags, and an amd or scs section
// without a buffer size leaves none.
TEST_F(FindChip, GivesAbsentKeysTheirDefaults) {
    writeChips(
        "a { mid = 1; did = 1; command_set { type = \"amd\" } }\n"
        "s { mid = 1; did = 2; command_set { type = \"scs\" } }\n"
        "m { mid = 1; did = 3; command_set { type = \"M5M\" } }");
    // The last three are the chip's own: the record's value stays, except the low-voltage mask,
    // which an accepted entry always sets.
    const RecordField fields[] = {record::command_set,
                                  record::buf_size,
                                  record::unlock_bypass,
                                  record::unlock_at_base,
                                  record::dq_poll,
                                  record::unlock1,
                                  record::unlock2,
                                  record::process,
                                  record::protection_model,
                                  record::sr_after_buffer_program,
                                  record::has_sw_block_protection,
                                  record::erase_low_voltage_sr_mask};
    const std::pair<uint32_t, std::vector<uint32_t>> cases[] = {
        {1, {1, 0, 0, 0, 1, 0x5555, 0x2AAA, 7, 3, 1, 0, 0}},
        {2, {0, 0, 1, 1, 0, 0x5555, 0x2AAA, 7, 3, 1, 0, 0}},
        {3, {2, 0x40, 1, 1, 0, 0x5555, 0x2AAA, 7, 3, 1, 0, 0}},
    };
    testing::internal::CaptureStderr();
    for (const auto& [did, expected] : cases) {
        const std::vector<uint32_t> found = {3, 0x40, 1, 1, 0, 0x5555, 0x2AAA, 7, 3, 1, 0, 0x55};
        for (size_t i = 0; i < std::size(fields); ++i) fields[i].set(board, found[i]);
        board.bank.erase_timeout_s = 9;
        EXPECT_EQ(lookUp(did, kBothSelected), kBothSelected) << did;
        std::vector<uint32_t> record;
        for (const RecordField& field : fields) record.push_back(field.get(board));
        EXPECT_EQ(record, expected) << did;
        EXPECT_EQ(board.bank.erase_timeout_s, 9u) << did;
    }
    // The amd section lacks its required bypass flag.
    EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("unlock_bypass"));
}

TEST_F(FindChip, DeclaresRegionsAndTheGapsBetweenThem) {
    writeChips(R"(
        a { mid = 1; did = 1; geometry {
            boot { count = 8; size = "8KB" }
            main { count = 2; size = "0x1MB"; address = 0xFF020000; page_bytes = 512 }
            last { count = 1; size = 256; address = 0xFF430000; valid = no }
        } }
        b { mid = 1; did = 2; geometry {
            high { count = 1; size = "64KB" }
            low { count = 1; size = "64KB"; address = 0xFF010000 }
        } })");
    board.bank.regions.clear();
    EXPECT_EQ(lookUp(1, {true, true, false}), kBothSelected);
    EXPECT_EQ(board.bank.regions, (std::map<uint32_t, EraseRegion>{
                                      {0, {0, 0, 8, 0x4000}},
                                      {1, {0x20000, 8, 1, 0, false}},
                                      {2, {0x20000, 9, 2, 0x200000, true, 512}},
                                      {3, {0x420000, 11, 1, 0x10000, false}},
                                      {4, {0x430000, 12, 1, 512, false}},
                                  }));

    testing::internal::CaptureStderr();
    EXPECT_EQ(lookUp(2, kBothSelected), (Detection{false, true, false}));
    EXPECT_THAT(
        testing::internal::GetCapturedStderr(),
        HasSubstr("jedec_chips.b.geometry.low\": cannot process geometry entries out of order"));
    EXPECT_THAT(verdict(), ElementsAre(Printed{"Unable to find the chip geometry\n", true, true}));
}

// A region whose block count, block size or address the reader could not give would tell the host
// of billions of blocks, or of a gap up to the end of memory.
TEST_F(FindChip, TakesNoGeometryWithARegionItCouldNotRead) {
    writeChips(R"(
        count { mid = 1; did = 1; geometry { a { count = 2; size = "8KB" }; b { size = "8KB" } } }
        size { mid = 1; did = 2; geometry { a { count = 2; size = 8192 }; b { count = 2 } } }
        address { mid = 1; did = 3; geometry { a { count = 2; size = 512 }; b { count = 1;
            size = 512; address = "0xFF010000" } } })");
    testing::internal::CaptureStderr();
    for (const uint32_t did : {1, 2, 3}) {
        board.bank.regions.clear();
        EXPECT_EQ(lookUp(did, {true, true, false}), (Detection{false, true, false})) << did;
        EXPECT_THAT(verdict(),
                    ElementsAre(Printed{"Unable to find the chip geometry\n", true, true}))
            << did;
        // What came before the broken region stays, as it does for regions out of order.
        EXPECT_EQ(board.bank.regions.size(), 1u) << did;
    }
    const std::string warnings = testing::internal::GetCapturedStderr();
    EXPECT_THAT(warnings, HasSubstr("count"));
    EXPECT_THAT(warnings, HasSubstr("size"));
    EXPECT_THAT(warnings, HasSubstr("address"));
}

TEST_F(FindChip, SaysWhyItPassesAnEntryOver) {
    writeChips("a { mid = 1; did = 1; command_set { type = \"" + std::string(300, 'x') +
               "\" } }\n"
               "b { mid = 1; did = 2; name = \"B\"; command_set { type = \"scs\" } }");
    EXPECT_EQ(lookUp(1), Detection{});
    EXPECT_THAT(
        verdict(),
        ElementsAre(Printed{"Unknown command set \"" + std::string(234, 'x'), true, false},
                    Printed{"Unable to find programming algorithms for this chip\n", true, true}));

    // The target has RAM, but no CPU for which there is an agent.
    board.reported_ram_bytes = 64 * kKiB;
    EXPECT_EQ(lookUp(2, {true, false, true}), (Detection{false, false, true}));
    EXPECT_THAT(verdict(),
                ElementsAre(Printed{"Detected 2 16-bit B flash chips\n", false, true},
                            Printed{"No programming agent implemented for this configuration\n",
                                    false, true}));
    EXPECT_EQ(take_bus_writes(board), "ff00ff@0");
}

// An entry for the chip that leaves the bank without algorithms, agent or layout gives way to a
// later one that serves, which then finds what the earlier one told the host.
TEST_F(FindChip, PassesOverAnEntryThatLeavesTheBankUnusable) {
    writeChips(R"(
        unknown { mid = 1; did = 1; name = "unknown"; command_set { type = "other" } }
        unpolled { mid = 1; did = 2; name = "unpolled"; geometry { main { count = 4; size = "64KB" } }
            command_set { type = "amd"; unlock_bypass = no; dq_poll = no } }
        shapeless { mid = 1; did = 3; name = "shapeless" }
        served1 { mid = 1; did = 1; name = "served"; command_set { type = "amd"; unlock_bypass = no } }
        served2 { mid = 1; did = 2; name = "served"; command_set { type = "amd"; unlock_bypass = no } }
        served3 { mid = 1; did = 3; name = "served"; geometry { main { count = 4; size = "64KB" } } })");
    // No agent of this processor does without data polling.
    board.cpu_string = "mips32";
    board.reported_ram_bytes = 64 * kKiB;
    const Printed served{"Detected 2 16-bit served flash chips\n"};
    const std::map<uint32_t, EraseRegion> laid_out{{0, {0, 0, 4, 128 * kKiB}}};
    const struct {
        uint32_t did;
        Detection so_far;
        Printed passed_over;
        std::map<uint32_t, EraseRegion> regions;
    } cases[] = {
        {1,
         {false, false, true},
         {"Unable to find programming algorithms for this chip\n", true, true},
         {}},
        {2,
         {},
         {"No programming agent implemented for this configuration\n", false, true},
         laid_out},
        {3, {false, true, false}, {"Unable to find the chip geometry\n", true, true}, laid_out},
    };
    for (const auto& [did, so_far, passed_over, regions] : cases) {
        board.bank.regions.clear();
        EXPECT_EQ(lookUp(did, so_far), kBothSelected) << did;
        EXPECT_THAT(verdict(), testing::Contains(passed_over)) << did;
        EXPECT_EQ(verdict().back(), served) << did;
        EXPECT_EQ(record::dq_poll.get(board), 1u) << did;
        EXPECT_EQ(board.bank.regions, regions) << did;
    }
}

TEST_F(FindChip, UsesNoEntryThatWasReadOnlyInPart) {
    writeChips(R"(
        whole { mid = 1; did = 1; name = "whole" }
        a { mid = 1; did = 5; name = "earlier"; geometry { main { count = 4; size = "64KB" } } }
        mistyped { mid = 1; did = 2; geometry {
            boot { count = 8; size = "8KB" }
            main { count = seven; size = "64KB" }
        } })");
    // The same chip again, cut off in the middle.
    directory.write(std::string("site/") + kFile,
                    "jedec_chips { a { mid = 1; did = 5; name = \"later\"\n"
                    "geometry.main.count = 1; command_set { type = \"scs\"\n");
    writeChips("excluded { mid = 1; did = 4\n%include \"absent.odb\"\n}", "default");
    const auto ignored = [](const std::string& name) {
        return Printed{"Warning: Ignoring the incomplete chip definition \"" + name + "\"\n", true};
    };
    const BankRecord detected = board.bank;
    const std::pair<uint32_t, const char*> unusable[] = {{2, "mistyped"}, {4, "excluded"}};
    for (const auto& [did, name] : unusable) {
        EXPECT_EQ(lookUp(did, {true, true, false}), (Detection{false, true, false}));
        EXPECT_THAT(verdict(), ElementsAre(ignored(name))) << did;
    }
    EXPECT_EQ(board.bank.regions, detected.regions);

    // No warning about definitions of other chips.
    lookUp(1, kBothSelected);
    EXPECT_THAT(verdict(), ElementsAre(Printed{"Detected 2 16-bit whole flash chips\n"}));
    EXPECT_EQ(lookUp(3, {true, true, false}), (Detection{false, true, false}));
    EXPECT_THAT(verdict(), IsEmpty());

    // The earlier directory's definition is whole, so it stands as it was.
    EXPECT_EQ(lookUp(5, {true, true, false}), kBothSelected);
    EXPECT_THAT(verdict(),
                ElementsAre(ignored("a"), Printed{"Detected 2 16-bit earlier flash chips\n"}));
    EXPECT_EQ(board.bank.regions.at(0), (EraseRegion{0, 0, 4, 128 * kKiB}));
}

// An id that is not a number cannot rule the broken definition out.
TEST_F(FindChip, WarnsOfABrokenDefinitionWhoseIdIsNoNumber) {
    writeChips("quoted { mid = 1; did = \"6\"; geometry { main { count = seven } } }");
    lookUp(7, kBothSelected);
    EXPECT_THAT(verdict(),
                ElementsAre(Printed{"Warning: Ignoring the incomplete chip definition \"quoted\"\n",
                                    true}));
}

// Each folder's file defines a chip of its own, which shows whether the file was read.
class FindChipIn : public FindChip {
protected:
    void writeChipOf(const std::string& folder, uint32_t did) {
        writeChips(
            folder + " { mid = 1; did = " + std::to_string(did) + "; name = \"" + folder + "\" }",
            folder);
    }

    // The folder's chip, if its file was read.
    std::vector<Printed> found(uint32_t did) {
        lookUp(did, kBothSelected);
        return verdict();
    }

    static std::vector<std::string> lines(const std::string& text) {
        std::vector<std::string> all;
        std::istringstream stream(text);
        for (std::string line; std::getline(stream, line);) all.push_back(line);
        return all;
    }

    auto skipped(const std::string& folder, const std::string& reason) const {
        return AllOf(HasSubstr("warning: Skipping the chip database " + directory / folder),
                     EndsWith("flash_chips_jedec.odb, which " + reason));
    }

    std::string folderOfFile(const std::string& folder) const {
        return directory / folder + "/flash";
    }
};

// A pipe in its place would have kept the lookup, and the host, waiting for ever. It is not even
// opened, as a device might act on that; a writer that waits for a reader goes on waiting.
TEST_F(FindChipIn, AFileThatIsNoRegularFileIsSkipped) {
    if (!runs_on_linux_kernel()) GTEST_SKIP() << "pipes are made on Linux";
    std::filesystem::create_directories(folderOfFile("user"));
    const std::string pipe_name = directory / "user/" + kFile;
    const Fifo pipe(pipe_name);
    writeChipOf("site", 2);
#ifndef _WIN32
    std::promise<void> opened;
    std::thread writer([&] {
        const int descriptor = open(pipe_name.c_str(), O_WRONLY | O_CLOEXEC);
        opened.set_value();
        close(descriptor);
    });
#endif
    testing::internal::CaptureStderr();
    EXPECT_THAT(found(2), ElementsAre(Printed{"Detected 2 16-bit site flash chips\n"}));
#ifdef _WIN32  // Windows keeps pipes out of folders, and Wine's access test misses a Linux one
    EXPECT_THAT(testing::internal::GetCapturedStderr(), IsEmpty());
#else
    EXPECT_THAT(lines(testing::internal::GetCapturedStderr()),
                ElementsAre(skipped("user", "is not a regular file")));
    EXPECT_EQ(opened.get_future().wait_for(std::chrono::milliseconds(200)),
              std::future_status::timeout);
    const int reader = open(pipe_name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    writer.join();
    close(reader);
#endif
}

#ifndef _WIN32  // Windows guards files and folders by their own lists of who may change them
// The geometry that erases and programs follow must not be another account's to choose.
TEST_F(FindChipIn, AFileThatAnyUserMayChangeOrReplaceIsSkipped) {
    writeChipOf("user", 1);
    change_mode(directory / "user/" + kFile, 0666);
    writeChipOf("site", 2);
    change_mode(folderOfFile("site"), 0777);
    // With the sticky bit, only a file's owner may rename or remove it. What it includes is held
    // to the same rule.
    directory.write("default/" + std::string(kFile),
                    "jedec_chips { default { mid = 1; did = 3; name = \"default\" } }\n"
                    "%include \"more.odb\"\n");
    change_mode(folderOfFile("default"), 01777);
    change_mode(
        directory.write("default/flash/more.odb", "jedec_chips { more { mid = 1; did = 4 } }"),
        0666);
    testing::internal::CaptureStderr();
    EXPECT_THAT(found(1), IsEmpty());
    EXPECT_THAT(found(2), IsEmpty());
    EXPECT_THAT(found(3), ElementsAre(Printed{"Detected 2 16-bit default flash chips\n"}));
    EXPECT_THAT(found(4), IsEmpty());
    EXPECT_THAT(lines(testing::internal::GetCapturedStderr()),
                ElementsAre(skipped("user", "any user may change or replace"),
                            skipped("site", "any user may change or replace"),
                            EndsWith("Skipping the chip database " + folderOfFile("default") +
                                     "/more.odb, which any user may change or replace"),
                            HasSubstr("could not open")));
}

// Anybody could have put another file, or another link, in a folder that lets anybody rename and
// remove its entries: every folder on the way counts, the link's own and those it leads through.
TEST_F(FindChipIn, EveryFolderOnTheWayToTheFileCounts) {
    const auto chip = [](const char* name, int did) {
        return "jedec_chips { " + std::string(name) + " { mid = 1; did = " + std::to_string(did) +
               "; name = \"" + name + "\" } }";
    };
    const std::string open_target = directory.write("open/chips.odb", chip("user", 1));
    change_mode(directory / "open", 0777);
    const std::string safe_target = directory.write("safe/site.odb", chip("site", 2));
    directory.write("safe/default.odb", chip("default", 3));
    std::filesystem::create_directories(folderOfFile("user"));
    const SymbolicLink into_open_folder(open_target, directory / "user/" + kFile);
    std::filesystem::create_directories(folderOfFile("site"));
    change_mode(directory / "site", 0777);
    const SymbolicLink below_open_folder(safe_target, directory / "site/" + kFile);
    std::filesystem::create_directories(folderOfFile("default"));
    const SymbolicLink safe_all_the_way("../../safe/default.odb", directory / "default/" + kFile);
    testing::internal::CaptureStderr();
    EXPECT_THAT(found(1), IsEmpty());
    EXPECT_THAT(found(2), IsEmpty());
    EXPECT_THAT(found(3), ElementsAre(Printed{"Detected 2 16-bit default flash chips\n"}));
    EXPECT_THAT(lines(testing::internal::GetCapturedStderr()),
                ElementsAre(skipped("user", "any user may change or replace"),
                            skipped("site", "any user may change or replace")));
}
// Only what all may write counts: the group's write bit is the user's own affair, and all may
// write what their bit allows, whatever the group's bits say.
TEST_F(FindChipIn, OnlyAFileOrAFolderThatAllMayWriteIsSkipped) {
    writeChipOf("user", 1);
    change_mode(directory / "user/" + kFile, 0664);
    writeChipOf("site", 2);
    change_mode(directory / "site/" + kFile, 0602);
    writeChipOf("default", 3);
    change_mode(directory / "default", 0757);
    testing::internal::CaptureStderr();
    EXPECT_THAT(found(1), ElementsAre(Printed{"Detected 2 16-bit user flash chips\n"}));
    EXPECT_THAT(found(2), IsEmpty());
    EXPECT_THAT(found(3), IsEmpty());
    EXPECT_THAT(lines(testing::internal::GetCapturedStderr()),
                ElementsAre(skipped("site", "any user may change or replace"),
                            skipped("default", "any user may change or replace")));
}

// A link is followed as the system follows it: from the top for an absolute one, and up to the
// folder that `..` really names, the top-level folders and the root among them.
TEST_F(FindChipIn, ALinkIsJudgedByTheFoldersThatItReallyPasses) {
    const auto chip = [](const char* name, int did) {
        return "jedec_chips { " + std::string(name) + " { mid = 1; did = " + std::to_string(did) +
               "; name = \"" + name + "\" } }";
    };
    const std::string safe_target = directory.write("safe/user.odb", chip("user", 1));
    directory.write("safe/site.odb", chip("site", 2));
    const std::string open_target = directory.write("open/default.odb", chip("default", 3));
    change_mode(directory / "open", 0777);
    // From a link's folder up to the root, and down again to the same folder.
    std::string to_root;
    for (const char each : folderOfFile("site")) to_root += each == '/' ? "../" : "";
    std::filesystem::create_directories(folderOfFile("user"));
    const SymbolicLink absolute(safe_target, directory / "user/" + kFile);
    std::filesystem::create_directories(folderOfFile("site"));
    const SymbolicLink over_the_root(to_root + (directory / "safe/site.odb").substr(1),
                                     directory / "site/" + kFile);
    std::filesystem::create_directories(folderOfFile("default"));
    const SymbolicLink over_the_root_into_an_open_folder(to_root + open_target.substr(1),
                                                         directory / "default/" + kFile);
    testing::internal::CaptureStderr();
    EXPECT_THAT(found(1), ElementsAre(Printed{"Detected 2 16-bit user flash chips\n"}));
    EXPECT_THAT(found(2), ElementsAre(Printed{"Detected 2 16-bit site flash chips\n"}));
    EXPECT_THAT(found(3), IsEmpty());
    EXPECT_THAT(lines(testing::internal::GetCapturedStderr()),
                ElementsAre(skipped("default", "any user may change or replace")));
}

// Where anybody may make files, as in /tmp, another account may have made the file, a folder on
// its way or a link to it, and then chose what it holds, sticky bit or not. Only root and this
// user are believed there.
TEST_F(FindChipIn, WhatAnotherUserMadeWhereAnyUserMayMakeFilesIsSkipped) {
    if (!can_act_for_other_user()) GTEST_SKIP() << "only root can hand a file to another user";
    const auto made_by_another = [&](const char* folder) {
        return skipped(folder, "another user made where any user may make files");
    };
    // The file itself.
    writeChipOf("user", 1);
    change_mode(folderOfFile("user"), 01777);
    give_to_other_user(directory / "user/" + kFile);
    // A folder on the way, which holds a file of this user's.
    writeChipOf("site", 2);
    change_mode(directory / "site", 01777);
    give_to_other_user(folderOfFile("site"), test::Handing::Owner);
    // A link, to a file that is safe where it lies.
    const std::string safe = directory.write(
        "safe/chips.odb", "jedec_chips { default { mid = 1; did = 3; name = \"default\" } }");
    std::filesystem::create_directories(folderOfFile("default"));
    change_mode(folderOfFile("default"), 01777);
    const SymbolicLink planted(safe, directory / "default/" + kFile);
    give_to_other_user(directory / "default/" + kFile);
    const Printed no_database{"Warning: No chip definitions found for JEDEC flash\n", true, false};
    testing::internal::CaptureStderr();
    for (const uint32_t did : {1, 2, 3}) EXPECT_THAT(found(did), ElementsAre(no_database)) << did;
    EXPECT_THAT(
        lines(testing::internal::GetCapturedStderr()),
        ElementsAre(made_by_another("user"), made_by_another("site"), made_by_another("default")));
}

// Whoever the user is, the user's own files and root's are believed where anybody may make files;
// those of any other account are not.
TEST_F(FindChipIn, WhereAnyUserMayMakeFilesTheUsersOwnAndRootsAreRead) {
    if (!can_act_for_other_user()) GTEST_SKIP() << "only root can act for another user";
    constexpr uid_t kThirdUser = kOtherUser - 1;
    for (const auto& [folder, did] : {std::pair{"user", 1}, {"site", 2}, {"default", 3}}) {
        writeChipOf(folder, did);
        change_mode(folderOfFile(folder), 01777);
    }
    give_to_other_user(directory / "user/" + kFile);
    ASSERT_EQ(chown((directory / "default/" + kFile).c_str(), kThirdUser, kThirdUser), 0);
    EXPECT_EXIT(
        {
            if (setgid(kOtherUser) != 0 || setuid(kOtherUser) != 0) std::exit(2);
            EXPECT_THAT(found(1), ElementsAre(Printed{"Detected 2 16-bit user flash chips\n"}));
            EXPECT_THAT(found(2), ElementsAre(Printed{"Detected 2 16-bit site flash chips\n"}));
            EXPECT_THAT(found(3), IsEmpty());
            test::exit_with_test_result();
        },
        testing::ExitedWithCode(EXIT_SUCCESS),
        AllOf(HasSubstr("Skipping the chip database " + folderOfFile("default") +
                        "/flash_chips_jedec.odb, which another user made where any user may make "
                        "files"),
              testing::Not(HasSubstr(folderOfFile("user"))),
              testing::Not(HasSubstr(folderOfFile("site")))));
}

// Only where anybody may make files does the owner count: a team's folder holds its members'
// files, and a folder open to all that this user made holds this user's.
TEST_F(FindChipIn, ATeamsFolderAndAUsersOwnFolderOpenToAllStayReadable) {
    if (!can_act_for_other_user()) GTEST_SKIP() << "only root can hand a file to another user";
    writeChipOf("user", 1);
    change_mode(folderOfFile("user"), 02775);
    give_to_other_user(folderOfFile("user"));
    give_to_other_user(directory / "user/" + kFile);
    const std::string own = directory.write(
        "shared/chips.odb", "jedec_chips { site { mid = 1; did = 2; name = \"site\" } }");
    change_mode(directory / "shared", 01777);
    std::filesystem::create_directories(directory / "site");
    const SymbolicLink into_own_open_folder(directory / "shared", folderOfFile("site"));
    const SymbolicLink own_file("chips.odb", directory / "shared/flash_chips_jedec.odb");
    testing::internal::CaptureStderr();
    EXPECT_THAT(found(1), ElementsAre(Printed{"Detected 2 16-bit user flash chips\n"}));
    EXPECT_THAT(found(2), ElementsAre(Printed{"Detected 2 16-bit site flash chips\n"}));
    EXPECT_THAT(lines(testing::internal::GetCapturedStderr()), IsEmpty());
}
#endif

TEST(ParseFdi, FollowsTheListOfWidths) {
    const std::pair<const char*, int> cases[] = {
        {nullptr, 4}, {"", 4},      {"8", 0},     {"16", 1},   {"8, 16", 2}, {"16,8,32", 2},
        {"32", 3},    {"32,16", 5}, {"16,32", 5}, {"8,32", 0}, {"32,8", 3},  {"x,,264,", 0},
    };
    for (const auto& [text, code] : cases) {
        EXPECT_EQ(static_cast<int>(parse_fdi(text)), code) << (text ? text : "null");
    }
}

}  // namespace
}  // namespace test
