// The requests as the host sees them: table, replies and log lines.
#include <gmock/gmock.h>

#include "services/flash/jedec_service.h"
#include "support/captured_log.h"
#include "support/flash_fixture.h"

namespace test {
namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;

constexpr const char* kLogName = "STP__FlashDriver [2,1]";

class FlashDriverServer : public testing::Test {
protected:
    std::string replyTo(const Packet& request) {
        board.service.send(request);
        return board.service.takeReply(request).value().body;
    }
    std::string replyTo(const std::string& name, const std::string& fields) {
        return replyTo(board.service.compose(name, Fields().raw(fields)));
    }
    CapturedLog captureLog() const {
        return CapturedLog(library.function<void(const QVXLogHookTable*)>(
            "VARNO_SharedLibraryRegistrationCallbackV2"));
    }

    Library library = flash_library();
    Board board{library, {}};
};

TEST_F(FlashDriverServer, AnnouncesItsRequestsInTableOrder) {
    const Value& table = board.service.peerTable();
    EXPECT_EQ(table["name"].word(), "server");
    EXPECT_EQ(table["vstamp"].str(), "1");
    std::string names;
    uint32_t position = 0;
    for (const Value& entry : table["msgs"].items()) {
        EXPECT_EQ(entry["id"].num(), position++);
        EXPECT_EQ(entry["flags"].num(), 1u);
        names += entry["name"].word() + " ";
    }
    EXPECT_EQ(names,
              "asynchronous_erase blank_map block_crc block_erase_done block_erased copy_to_flash "
              "detect driver_valid driver_version find_chip_in_db get_agent_size get_detect_rank "
              "get_flash_type program_direct read_array reset start_block_erase verify ");
}

TEST_F(FlashDriverServer, RepliesWithTheOutputsInOrder) {
    const std::string silent = "einfo:{ id:0x0 str:null  } ";
    const std::string no_bytes = "{ count:0x0 data:(0x0 )[  ]  } ";
    const auto unimplemented = [](const std::string& what) {
        return "einfo:{ id:0x5 str:\"Unimplemented driver function " + what + "\"  } ";
    };
    const std::string bank = "bi:0xb100000002 ";
    const std::string asking = bank + "einfo_set:2 ";
    const struct {
        std::string name, fields, reply;
    } cases[] = {
        {"asynchronous_erase", "", "async:0x1 "},
        {"get_agent_size", "", "size:0x200 "},
        {"get_detect_rank", "", "rank:0x64 "},
        {"get_flash_type", "", "ftype:0x1 "},
        {"blank_map", asking, "map:" + no_bytes + unimplemented("blank_map")},
        {"blank_map", bank, "map:" + no_bytes + silent},
        {"block_erased", asking, unimplemented("block_erased") + "erased:0x0 "},
        {"driver_version", asking, "str:null " + unimplemented("version")},
        {"read_array", bank, "data:" + no_bytes + unimplemented("read array")},
        {"verify", asking, unimplemented("verify") + "good:0x0 "},
        {"verify", bank, silent + "good:0x0 "},
        // The bank's command set is unknown.
        {"reset", asking, silent},
        {"start_block_erase", asking, unimplemented("erase_check")},
        {"start_block_erase", bank, silent},
        {"block_erase_done", asking, unimplemented("erase_check") + "done:0x1 "},
        {"program_direct", asking, unimplemented("program_direct")},
        {"copy_to_flash", asking, unimplemented("copy_to_flash")},
        {"driver_valid", bank, "valid:0x0 err_msg:\"\" "},
        {"find_chip_in_db", "ti:0x7100000001 geometry_in:1 ",
         "device_detected:0x0 algorithms_selected:0x0 geometry_selected:0x1 "},
        // Out of order and without the option.
        {"detect", bank + "base:{ 0x10000000 } ",
         "detected:0x1 algorithms_selected:0x1 geometry_selected:0x1 "},
        {"start_block_erase", asking, "einfo:{ id:0x0 str:\"\"  } "},
    };
    record::command_set.set(board, 3);
    for (const auto& [name, fields, reply] : cases) EXPECT_EQ(replyTo(name, fields), reply) << name;
}

TEST_F(FlashDriverServer, FindsARequestByNameOnlyWhenItHasNoId) {
    Packet request = board.service.compose("get_detect_rank");
    request.id = Packet::kNoId;
    EXPECT_EQ(replyTo(request), "rank:0x64 ");
    for (const int32_t id : {18, -2}) {
        request = board.service.compose("get_detect_rank");
        request.id = id;
        EXPECT_EQ(replyTo(request), "");
    }
    EXPECT_EQ(replyTo("get_detect_ran", ""), "");
    EXPECT_EQ(replyTo("get_detect_ranks", ""), "");
}

TEST_F(FlashDriverServer, ProgramsOnlyTheElementsThatAnArrayHolds) {
    board.detect();
    board.reset(0);
    uint32_t offset = 0;
    for (const char* buffer : {"count:0x7fffffff data:(2)[ 0x101 2 ]", "count:4 data:(4)[ 1 2 ]",
                               "count:2 data:(4)[ 1 2 3 4 ]"}) {
        replyTo("program_direct", Fields()
                                      .lnum("bi", Board::kBi)
                                      .raw("buffer:{ ")
                                      .raw(buffer)
                                      .raw(" } ")
                                      .address("start_addr", board.blockAddress(0) + offset)
                                      .text());
        EXPECT_EQ(board.target.flash.contents(offset, 4), (Bytes{1, 2, 0xFF, 0xFF})) << buffer;
        offset += 4;
    }
}

TEST_F(FlashDriverServer, LogsEachMessageWithItsFields) {
    CapturedLog log = captureLog();
    board.detectRank();
    board.verify(3, Bytes{1, 0xFF});
    EXPECT_THAT(log.takeTexts(kLogName),
                ElementsAre("RECV: get_detect_rank: ", "REPLY: get_detect_rank: rank:0x64",
                            "RECV: verify: bi:0xb100000002, block:0x3, "
                            "buffer:{count:0x2 data:0x1, 0xff, }, einfo_set:0x1",
                            "REPLY: verify: einfo:{id:0x5 str:\"Unimplemented driver function "
                            "verify\"}, good:0x0"));

    replyTo("detect", "base:{ 0x110000010 } bi:0xb100000002 ");
    const std::vector<std::string> lines = log.takeTexts(kLogName);
    for (const char* line : {
             "RECV: detect: base:0000000110000010, bi:0xb100000002, option:\"\"",
             "SEND: get_ti: bi:0xb100000002",
             "RECV: get_ti: ti:0x7100000001",
             "SEND: target_write: ti:0x7100000001, address:00000001100000ba, bits:0x8, data:0x98, "
             "einfo_set:0x1",
             "RECV: target_write: einfo:{id:0x1 str:\"Bus error\"}",
             "RECV: print_string: ",
         }) {
        EXPECT_THAT(lines, Contains(line));
    }
}

TEST_F(FlashDriverServer, NestsTheScopesOfHostCallsInThatOfTheRequest) {
    CapturedLog log = captureLog();
    record::command_set.set(board, 3);
    board.reset(0);
    std::vector<LogRecord> scopes = log.take();
    std::erase_if(scopes, [](const LogRecord& entry) { return entry.name != "Stack"; });
    EXPECT_THAT(scopes,
                ElementsAre(LogRecord{18, "Stack", "FlashDriver[2,1]::msg_reset", 1},
                            LogRecord{18, "Stack", "FlashDriver[2,1]::send_get_arch_info", 2},
                            LogRecord{19, "Stack", "", 2}, LogRecord{19, "Stack", "", 1}));
}

TEST_F(FlashDriverServer, HandlesARequestThatWantsNoReplyWithoutWritingOne) {
    CapturedLog log = captureLog();
    Packet request = board.service.compose("reset", Fields().lnum("bi", Board::kBi));
    request.flags = 0;
    board.service.send(request);
    EXPECT_THAT(board.callNames(), Contains("get_arch_info"));
    EXPECT_FALSE(board.service.takeReply(request));
    EXPECT_THAT(log.takeTexts(kLogName), testing::Each(testing::Not(testing::StartsWith("REPLY"))));
}

TEST_F(FlashDriverServer, GoesOnWithItsOwnHostAfterAnotherServiceRanInsideAHostCall) {
    Board other(library, {.bank = {.chip = {.command_set = CommandSet::Scs}}});
    // Only a request that continues the conversation is let in during a host call.
    board.service.intercept = [&](const Packet& call) {
        if (call.body.starts_with("get_cpu_string")) {
            Packet nested = other.service.compose("reset", Fields().lnum("bi", Board::kBi));
            nested.stamp = call.stamp;
            nested.counter = call.counter + 1;
            other.service.send(nested);
        }
        return false;
    };
    EXPECT_TRUE(board.detect().geometry_selected);
    EXPECT_THAT(other.callNames(), Contains("get_arch_info"));
    EXPECT_THAT(other.callNames(), testing::Not(Contains("target_write")));
}

// The service's waits for its host calls read the link and leave the host function alone; the host
// gets that turn only where a driveIdle of its own leaves output unread.
TEST_F(FlashDriverServer, WaitsForHostCallsNeverCallTheHostFunction) {
    for (const auto answer :
         {Service::Answer::InCallback, Service::Answer::NextPass, Service::Answer::Later}) {
        board.service.answer = answer;
        Link& link = board.service.link();
        const std::function<void()> host_function = link.on_host_function;
        size_t turns = 0;
        link.on_host_function = [&] {
            ++turns;
            host_function();
        };
        const size_t calls_before = board.calls.size();
        EXPECT_TRUE(board.detect().geometry_selected);
        EXPECT_GT(board.calls.size() - calls_before, 10U);
        EXPECT_EQ(turns, 0U) << static_cast<int>(answer);

        // Output that a driveIdle leaves behind, since nothing took it in data_available.
        const std::function<void()> data_available = std::exchange(link.on_data, nullptr);
        const Packet request = board.service.compose("get_detect_rank");
        board.service.send(request);
        EXPECT_EQ(turns, 1U) << static_cast<int>(answer);
        EXPECT_TRUE(board.service.takeReply(request));
        link.on_data = data_available;
        link.on_host_function = host_function;
    }
}

TEST(FlashDriverFactory, OffersWhatItsCreatorMakes) {
    struct : FlashDriver_ServiceFactory::Creator {
        Ref<STPSpecClass> create(STPTransport* transport, RN local, RN remote) override {
            return make_ref<JEDECFlash_Server>(transport, local, remote);
        }
    } creator;
    const FlashDriver_ServiceFactory factory(creator, "other flash");
    ServiceFactory* found = ServiceFactoryList::instance().findByName("other flash");
    ASSERT_EQ(found, &factory);
    EXPECT_STREQ(found->createService(nullptr, 0, 0)->getLogName(), kLogName);
    EXPECT_STREQ(found->createService(nullptr, 7, 8)->getLogName(), "STP__FlashDriver [7,8]");
}

TEST(FlashBankRecord, ThatIsShortOrUndetectedTouchesNoChip) {
    const Error unknown{5, "Unimplemented driver function erase_check"};
    const Error undetected{-1, "Flash bank not detected or unsupported (0-bit bus, 0-bit chips)"};
    for (const uint32_t command_set : {0, 1}) {
        Board board(flash_library(), {});
        board.target.flash.tracing = true;
        board.reported_ram_bytes = 0;
        record::command_set.set(board, command_set);
        EXPECT_EQ(board.startBlockErase(0), undetected);
        EXPECT_TRUE(board.blockEraseDone(0).value);
        EXPECT_EQ(board.blockEraseDone(0).error, undetected);
        EXPECT_EQ(board.programDirect(0, board.blockAddress(0), test_data(4)), undetected);
        EXPECT_EQ(board.reset(0), kNoError);

        board.bank.device_bits = board.bank.chip_bits = 16;
        for (const size_t words : {31, 0}) {
            board.bank.arch_info.resize(words);
            EXPECT_EQ(board.startBlockErase(0), unknown);
            EXPECT_EQ(board.driverValid(), (Validity{false, ""}));
        }
        EXPECT_THAT(board.target.flash.trace, IsEmpty());
    }
}

TEST(MissingHostCall, IsAnErrorAndNotASuccess) {
    DetectedBoard no_arrays(
        {.bank = {.chip = {.command_set = CommandSet::Scs, .buffer_bytes = 32}}}, "",
        {"target_writearray16"});
    EXPECT_EQ(no_arrays.programDirect(0, no_arrays.blockAddress(0), test_data(32)),
              (Error{-1, "[send]: sending a message the other side does not support"}));

    DetectedBoard no_addresses({}, "", {"f2_block_address"});
    EXPECT_EQ(no_addresses.startBlockErase(2), (Error{-1, "Block 2 has no address"}));
    EXPECT_THAT(no_addresses.callNames(), testing::Not(Contains("target_write")));
}

}  // namespace
}  // namespace test
