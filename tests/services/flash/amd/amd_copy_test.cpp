// Programming through an agent, as far as it goes before any agent runs.
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "services/flash/agents/agent_rig.h"
#include "support/flash_fixture.h"

namespace test::agents {
namespace {

TEST(AmdCopy, TouchesNothingWhenTheHostHasNoAddressForTheAgent) {
    const struct {
        Cpu cpu;
        uint32_t bus;
        uint32_t traits;
    } cases[] = {
        {kPpc, 64, kAmd},                      // its commands go to RAM beside the agent
        {kSuperH, 16, kAmd | kBuffer},         // a write buffer has edges to program directly
        {kArm, 16, kAmd | kBuffer | kBypass},  // and so on with another family
    };
    for (const auto& [cpu, bus, traits] : cases) {
        SCOPED_TRACE(cpu.name + std::to_string(bus));
        Rig rig(cpu, bus, traits);
        rig.target.flash.setLock(1, Lock::Dynamic);
        rig.service.offer("get_agent_start_addr",
                          [](const Value&) { return Fields().address("addr", UINT64_MAX); });
        const Bytes data = random_bytes(3 * kChipBufferBytes + 6);
        rig.target.loadRam(rig.bufferAddress(), data);
        const Bytes ram = rig.target.ram;
        rig.target.flash.tracing = true;
        rig.calls.clear();

        EXPECT_EQ(rig.copyToFlash(1, rig.bufferAddress(), rig.bufferAddress() + data.size(),
                                  rig.blockAddress(1) + 2),
                  (Error{-1, "The target has no address for the programming agent"}));
        EXPECT_TRUE(rig.target.flash.trace.empty());
        EXPECT_TRUE(rig.target.ram == ram);
        EXPECT_EQ(rig.target.flash.chip(0).lock(1), Lock::Dynamic);
        for (const HostCall& call : rig.calls) {
            EXPECT_THAT(call.name, testing::Not(testing::StartsWith("target_write"))) << call.name;
        }
    }
}

TEST(AmdCopy, EndsAtAResetThatTheHostFailed) {
    // The protection query leaves the chips identifying themselves, and only the reset brings
    // them back to take commands. An agent that judges by the status register finds chips that
    // ignored every buffer ready all the same.
    Rig rig(kArm, 16, kAmd | kBuffer | kStatusAfterBuffer | kNoDataPolling);
    const Bytes data = random_bytes(2 * kChipBufferBytes);
    rig.target.loadRam(rig.bufferAddress(), data);
    fail_writes_of(rig, 0xF0);
    EXPECT_EQ(rig.copyToFlash(1, rig.bufferAddress(), rig.bufferAddress() + data.size(),
                              rig.blockAddress(1)),
              kAccessFailed);
    EXPECT_EQ(rig.target.flash.contents(rig.bank.block(1).offset, data.size()),
              Bytes(data.size(), 0xFF));
}

// Only amd banks find out whether the agent can stop, by setting the breakpoint that it will
// need, and clearing it at once.
TEST(AmdDriverValid, ProbesTheBreakpointOnlyOnAmdBanks) {
    const struct {
        const char* name;
        Cpu cpu;
        uint32_t traits;
        std::vector<std::string> breakpoint_calls;
    } cases[] = {
        {"Amd", kSuperH, kAmd | kBuffer, {"target_set_bp", "target_clear_bp"}},
        {"Scs", kBlackfin, kScs, {}},
        {"M5m", kSuperH, kM5m, {}},
    };
    for (const auto& [name, cpu, traits, breakpoint_calls] : cases) {
        SCOPED_TRACE(name);
        Rig rig(cpu, 16, traits);
        rig.calls.clear();
        EXPECT_EQ(rig.driverValid(), (Validity{true, ""}));
        std::vector<std::string> made = rig.callNames();
        std::erase_if(made, [](const std::string& call) { return !call.ends_with("_bp"); });
        EXPECT_EQ(made, breakpoint_calls);
        EXPECT_TRUE(rig.target.breakpoints.empty());
    }
}

TEST(AmdDriverValid, ClearsNoBreakpointThatItCouldNotSet) {
    Rig rig(kSuperH, 16, kAmd | kBuffer);
    // The user's, whose id the host might give in a failed reply.
    rig.target.breakpoints[1] = 0x1234;
    fail_calls_to(rig, "target_set_bp");
    EXPECT_EQ(rig.driverValid(), (Validity{false, "HWBPs required to run the programming agent"}));
    EXPECT_THAT(rig.callNames(), testing::Not(testing::Contains("target_clear_bp")));
    EXPECT_EQ(rig.target.breakpoints.size(), 1u);
}

}  // namespace
}  // namespace test::agents
