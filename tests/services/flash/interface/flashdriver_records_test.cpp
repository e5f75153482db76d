// The codecs that no message of the service exercises in both directions.
#include "services/flash/interface/flashdriver_records.h"

#include <gmock/gmock.h>

#include "shared/stp_transport/stp_log.h"
#include "shared/stp_transport/stp_message.h"

namespace {

class LineLog : public STPLog {
public:
    std::string line(auto print) {
        logStart(nullptr);
        print(*this);
        logEnd(nullptr);
        return last_;
    }

private:
    void emitLine(const char* text) override { last_ = text; }

    std::string last_;
};

template <class T>
std::string decoded_and_logged(std::string_view text) {
    STPMessage message = STPMessage::fromText(text);
    FlashDriver_array<T> array;
    FlashDriver_array_decode(array, message);
    return LineLog().line([&](STPLog& log) { FlashDriver_array_print(array, log); });
}

TEST(FlashDriverArray, EachWidthCutsItsElementsToSize) {
    const char* text = "count:3 data:(3)[ 0x1ffff 0x1ff 0 ] ";
    EXPECT_EQ(decoded_and_logged<uint8_t>(text), "{count:0x3 data:0xff, 0xff, 0x0, }");
    EXPECT_EQ(decoded_and_logged<uint16_t>(text), "{count:0x3 data:0xffff, 0x1ff, 0x0, }");
    EXPECT_EQ(decoded_and_logged<uint32_t>(text), "{count:0x3 data:0x1ffff, 0x1ff, 0x0, }");
}

TEST(FlashDriverEinfo, InitLeavesNoErrorAndFreeLetsGoOfTheText) {
    FlashDriver_einfo error{.id = 3, .str = hook_text("x")};
    FlashDriver_einfo_free(error);
    EXPECT_EQ(error.str.get(), nullptr);
    error.str = hook_text("y");
    FlashDriver_einfo_init(error);
    EXPECT_EQ(error.id, 0);
    EXPECT_EQ(error.str.get(), nullptr);
    EXPECT_EQ(LineLog().line([&](STPLog& log) { FlashDriver_einfo_print(error, log); }),
              "{id:0x0 str:\"\"}");
}

TEST(FlashDriverAgent, IsReadByNameAndLoggedInOrder) {
    STPMessage message = STPMessage::fromText(
        "timeout_ms:8 safe_begin:{ 0x100000004 } agent_size:3 finish_addr:{ 2 } safe_length:5 "
        "wait_cycle_size:7 start_addr:{ 1 } ");
    FlashDriver_agent agent{.wait_cycle_begin_off = 6};
    FlashDriver_agent_decode(agent, message);
    const auto print = [&](STPLog& log) { FlashDriver_agent_print(agent, log); };
    EXPECT_EQ(LineLog().line(print),
              "{start_addr:0000000000000001 finish_addr:0000000000000002 agent_size:0x3 "
              "safe_begin:0000000100000004 safe_length:0x5 wait_cycle_begin_off:0x0 "
              "wait_cycle_size:0x7 timeout_ms:0x8}");

    FlashDriver_agent_init(agent);
    EXPECT_EQ(agent.timeout_ms, 0u);
    EXPECT_EQ(agent.finish_addr.lo, 2u);
}

TEST(FlashDriverAddress, IsMarshalledLowHalfFirst) {
    MarshalBuffer buffer;
    FlashDriver_address_marshal_copy({.lo = 0x10, .hi = 1}, buffer);
    EXPECT_EQ(buffer.content(), std::string_view("\x10\0\0\0\1\0\0\0", 8));
    gadr address;
    FlashDriver_address_unmarshal(address, buffer);
    EXPECT_EQ(LineLog().line([&](STPLog& log) { FlashDriver_address_print_short(address, log); }),
              "110");
}

}  // namespace
