// What docs/writing-a-host.md promises a host beyond the message tables: the packets of the link,
// the service's negotiation, a target without a processor, and the layout of a switch record.
#include <gmock/gmock.h>

#include <cstddef>
#include <cstdio>
#include <regex>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "services/flash/interface/flashdriver_tables.h"
#include "shared/gen_switch.h"
#include "support/flash_fixture.h"

namespace test {
namespace {

using testing::ElementsAreArray;

// Each data_available follows whole packets, and negotiate reads the host's table by itself,
// whether the host wrote it before the call or from data_available.
TEST(HostGuide, NegotiationIsOneWholePacketThatListsTheRequestsInTheirOrder) {
    for (const bool table_first : {true, false}) {
        Service service(flash_library(), "jedecFlash_so");
        const std::string table = service.negotiation().bytes();
        std::vector<std::string> deliveries;
        service.link().on_data = [&] {
            deliveries.push_back(service.link().read());
            if (!table_first && deliveries.size() == 1) service.link().write(table);
        };
        if (table_first) service.link().write(table);
        ASSERT_TRUE(service.link().negotiate()) << table_first;

        ASSERT_EQ(deliveries.size(), 1u) << table_first;
        std::string_view stream = deliveries[0];
        const std::optional<Packet> packet = Packet::take(stream);
        ASSERT_TRUE(packet);
        EXPECT_TRUE(stream.empty()) << "more than one packet, or a piece of one";
        EXPECT_EQ(std::tie(packet->type, packet->id, packet->flags),
                  std::tuple(Packet::kControl, Packet::kNegotiateId, Packet::kOneWay));

        const std::regex entry(R"(\{ id:0x([0-9a-f]+) name:(\w+) flags:0x([0-9a-f]+) )");
        std::vector<std::string> listed, expected;
        for (std::sregex_iterator match(packet->body.begin(), packet->body.end(), entry), end;
             match != end; ++match) {
            listed.push_back((*match)[1].str() + " " + (*match)[2].str() + " " + (*match)[3].str());
        }
        for (const auto& request : kFlashRequests) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(request.id));
            expected.push_back(std::string(hex) + " " + request.name + " 1");
        }
        EXPECT_THAT(listed, ElementsAreArray(expected)) << packet->body;
    }
}

// No processor, no RAM, no agent address: what works, and what copy_to_flash reports first.
TEST(HostGuide, TargetWithoutAProcessorProgramsDirectlyAndChecksumsByReading) {
    const struct {
        CommandSet command_set;
        const char* copy_error;
    } cases[] = {
        {CommandSet::Amd, "The target has no address for the programming agent"},
        {CommandSet::Scs, "No programming agent implemented for this configuration"},
    };
    for (const auto& [command_set, copy_error] : cases) {
        DetectedBoard board({.bank = {.chip = {.command_set = command_set}}});
        board.agent_address = ~uint64_t{0};
        board.reported_ram_bytes = 0;
        const uint64_t start = board.blockAddress(1);
        const std::string name = command_set == CommandSet::Amd ? "amd" : "scs";

        EXPECT_TRUE(board.driverValid().valid) << name;
        ASSERT_EQ(board.erase(1), kNoError) << name;
        const Bytes data = test_data(64);
        EXPECT_EQ(board.programDirect(1, start, data), kNoError) << name;
        board.calls.clear();
        const Result<uint64_t> crc = board.blockCrc(1);
        EXPECT_EQ(crc.error, kNoError) << name;
        const std::vector<std::string> made = board.callNames();
        EXPECT_THAT(made, testing::Contains("target_readarray8")) << name;
        EXPECT_THAT(made, testing::Not(testing::Contains("target_run"))) << name;

        // A missing agent is reported before the range, also one that is far outside the block.
        for (const uint64_t flash_start : {start, start + 64 * 1024 * kKiB}) {
            EXPECT_EQ(board.copyToFlash(1, 0x2000'0000, 0x2000'0040, flash_start),
                      (Error{-1, copy_error}))
                << name;
        }
    }
}

// f2_device_size is the span from the base to the end of the last region, regions that are not
// valid included. A host that left them out would see the last block refused, with the text that
// names the flash, though the block holds the range.
TEST(HostGuide, DeviceSizeCountsTheRegionsThatAreNotValid) {
    DetectedBoard board({.bank = {.chip = {.regions = {{4, 8 * kKiB}, {3, 32 * kKiB}}}}});
    ASSERT_EQ(board.bank.regions.size(), 2u);
    board.bank.regions.at(0).valid = false;
    const int32_t last = 4 + 3 - 1;
    const uint64_t start = board.blockAddress(last);
    const Bytes data = test_data(16);
    ASSERT_EQ(board.erase(last), kNoError);
    EXPECT_EQ(board.programDirect(last, start, data), kNoError);

    const uint32_t valid_bytes = board.bank.deviceSize() - 4 * board.bank.regions.at(0).block_size;
    board.service.offer("f2_device_size",
                        [&](const Value&) { return Fields().num("size", valid_bytes); });
    char text[160];
    std::snprintf(text, sizeof text,
                  "The 16 bytes at 0x%.8llx are not inside the flash (0x%.8llx, %u bytes)",
                  static_cast<unsigned long long>(start),
                  static_cast<unsigned long long>(board.blockAddress(0)), valid_bytes);
    EXPECT_EQ(board.programDirect(last, start, data), (Error{-1, text}));
}

// The layout of a switch record that docs/writing-a-host.md gives a debugger.
static_assert(sizeof(GSwitch) == 64);
static_assert(offsetof(GSwitch, name) == 0 && offsetof(GSwitch, value) == 8);
static_assert(offsetof(GSwitch, real_switch_ptr) == 16 && offsetof(GSwitch, used) == 24);
static_assert(offsetof(GSwitch, registered) == 25 && offsetof(GSwitch, used_before_init) == 26);
static_assert(offsetof(GSwitch, source) == 28 && offsetof(GSwitch, file) == 32);
static_assert(offsetof(GSwitch, line) == 40);
static_assert(static_cast<uint32_t>(GSwitchSource::Environment) == 1 &&
              static_cast<uint32_t>(GSwitchSource::File) == 2 &&
              static_cast<uint32_t>(GSwitchSource::Runtime) == 5);

}  // namespace
}  // namespace test
