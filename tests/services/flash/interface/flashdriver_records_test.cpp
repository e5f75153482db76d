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
