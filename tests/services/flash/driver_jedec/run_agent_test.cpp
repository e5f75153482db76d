/*
 * Checks the sequence of target accesses that run_agent makes, and its verdict on where the agent
 * stopped. No agent code is executed: the fake run puts the pc at a chosen address, and a hook
 * writes each other access into one string of steps. A test sets the stop address, a failing step
 * or a run error, calls run(), then compares the returned error and the steps. These settings
 * persist between runs in a test, while the steps start afresh each time.
 */
#include "services/flash/driver_jedec/run_agent.h"

#include <gmock/gmock.h>

#include <cstdio>
#include <optional>

#include "support/linked_driver.h"

namespace test {
namespace {

using testing::EndsWith;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

constexpr uint64_t kStart = 0x2000'0000;
// The image is 8 bytes, so its last 16-bit instruction lies at offset 6. With 32-bit instructions
// the finish is at offset 4 instead.
constexpr uint64_t kFinish = kStart + 6;

// The runner alone: the host's "run" only moves the pc.
class RunAgent : public testing::Test {
protected:
    RunAgent() {
        board.agent_address = kStart;
        board.service.offer("target_run", [this](const Value& in) {
            steps += "run ";
            sent = in["agent"];
            board.target.setReg("pc", stop);
            return Fields().record("einfo", Fields().num("id", run_error));
        });
        board.fault = [this](const HostCall& call) {
            // Steps are spelled briefly: a register read is "pc?", a register write "r1=ab" in
            // hex, and other calls keep their name without the prefix.
            std::string step = call.name.substr(std::string("target_").size());
            if (step == "regread") step = call.fields["regname"].str() + "?";
            if (step == "regwrite") {
                char value[24];
                std::snprintf(value, sizeof value, "=%x", call.fields["data"].num());
                step = call.fields["regname"].str() + value;
            }
            // Logged before the outcome is decided, so a failing step still appears in the text.
            // An empty failing_step matches no step.
            steps += step + " ";
            return step == failing_step ? kAccessFailed : kNoError;
        };
    }

    Error run(const char* cpu, uint8_t bits = 16, const char* stall_reg = "r1",
              uint64_t start = kStart, bool wants_errors = true) {
        static constexpr uint32_t kImage[] = {0x22221111, 0x44443333};
        // The empty entry ends the list. r3 lies behind it and must never be written.
        static constexpr agent_reg kRegisters[] = {{"r1", 0xAB, true}, {"r2", 2}, {}, {"r3", 3}};
        board.cpu_string = cpu;
        board.target.reset();
        // Done after the reset, so that this is the value the run finds, and before the steps are
        // cleared.
        if (halted_cpsr) board.target.setReg("CPSR", *halted_cpsr);
        steps.clear();
        agent_desc desc{.agent_size = sizeof kImage};
        // Without a given start, run_agent has to take the board's agent address and work out the
        // finish itself.
        if (start != kStart) {
            desc.start_given = true;
            desc.start_addr = start;
            desc.finish_addr = start + (kFinish - kStart);
        }
        einfo e;
        run_agent(Board::kTi, kImage, &desc, bits, kRegisters, stall_reg,
                  wants_errors ? &e : nullptr);
        // Holds for every run, failed ones included: no breakpoint may stay behind.
        EXPECT_THAT(board.target.breakpoints, IsEmpty());
        // When no errors are wanted, the record was never passed on and this is simply its initial
        // state.
        return {e.id, e.str};
    }

    // RAM on both sides of the address from which cores may stop late.
    LinkedDriver board{BoardSetup{.ram_base = kStart - 64 * kKiB}};
    uint64_t stop = kFinish;
    // The core's CPSR when it halted, where it is not the usual supervisor mode.
    std::optional<uint64_t> halted_cpsr;
    int32_t run_error = 0;
    std::string failing_step;
    std::string steps;
    Value sent;
};

TEST_F(RunAgent, PreparesEachKindOfCpu) {
    const std::pair<const char*, const char*> cases[] = {
        {"thumb", "CPSR? CPSR=f3 r1=ab r2=2 run CPSR=d3"},
        {"id1831", "r1=ab r2=2 run"},
        {"id1836", "r1=ab r2=2 EPSR=1000000 run"},
        {"blackfin", "r1=ab r2=2 P5=20000000 run"},
    };
    for (const auto& [cpu, middle] : cases) {
        EXPECT_EQ(run(cpu), kNoError);
        EXPECT_EQ(steps, std::string("writearray16 set_bp ") + middle + " clear_bp pc? ");
    }
    // The last halfword of the image, 0x4444, shows that the code was written up to the finish
    // address.
    EXPECT_EQ(board.target.read(kFinish, 2), 0x4444u);
    EXPECT_EQ(sent["start_addr"].address(), kStart);
    EXPECT_EQ(sent["finish_addr"].address(), kFinish);
    // run() sets no timeout in the descriptor, yet 20000 is what gets sent.
    EXPECT_EQ(sent["timeout_ms"].num(), 20000u);

    stop = kStart + 4;
    EXPECT_EQ(run("mips32", 32), kNoError);
    EXPECT_EQ(steps, "writearray32 set_bp r1=ab r2=2 run clear_bp pc? ");
    EXPECT_EQ(run("mips32", 0),
              (Error{4, "Assertion failure: instruction_bits == 0 in run_agent"}));
    // The bad width is refused before anything on the target is touched, and so is the missing
    // agent address below.
    EXPECT_EQ(steps, "");

    board.agent_address = UINT64_MAX;
    EXPECT_EQ(run("mips32", 32),
              (Error{-1, "The target has no address for the programming agent"}));
    EXPECT_EQ(steps, "");
}

// The agent runs in supervisor mode with the Thumb bit set, whatever mode the core was in; the
// interrupt masks and flags stay as they were, and so does the mode after the run.
TEST_F(RunAgent, RunsInSupervisorModeWhateverModeTheCoreHaltedIn) {
    // The low five bits become 0x13 and bit 0x20 is set: 0xD7 keeps 0xC0 and gives 0xF3, and
    // 0x6000001F keeps its top flags and gives 0x60000033.
    const struct {
        const char* mode;
        uint64_t halted, running;
    } cases[] = {
        {"abort", 0xD7, 0xF3},   {"undefined", 0x9B, 0xB3}, {"system", 0x6000001F, 0x60000033},
        {"monitor", 0xD6, 0xF3}, {"user", 0x10, 0x33},      {"supervisor", 0xD3, 0xF3},
    };
    for (const auto& [mode, halted, running] : cases) {
        halted_cpsr = halted;
        EXPECT_EQ(run("thumb"), kNoError) << mode;
        char expected[80];
        std::snprintf(expected, sizeof expected, "CPSR? CPSR=%llx r1=ab r2=2 run CPSR=%llx ",
                      static_cast<unsigned long long>(running),
                      static_cast<unsigned long long>(halted));
        EXPECT_THAT(steps, testing::HasSubstr(expected)) << mode;
    }
}

// A caller that asks for no errors has its run left unjudged: no stall address is read, and no
// exception registers.
TEST_F(RunAgent, JudgesNoRunForACallerThatAsksForNoErrors) {
    // With errors wanted, the first address would count as a stall and the second as a crash.
    for (const uint64_t pc : {kStart, kStart - 2}) {
        stop = pc;
        EXPECT_EQ(run("thumb", 16, "r1", kStart, false), kNoError);
        EXPECT_THAT(steps, EndsWith("run CPSR=d3 clear_bp pc? ")) << pc;
    }
}

TEST_F(RunAgent, DoesNotRunAfterAFailureAndUndoesOnlyWhatItDid) {
    // The last column is all that may follow the failing step; "run" is in none of them. A failed
    // CPSR write is still followed by a write of the old value, whereas a failed CPSR read leaves
    // nothing to restore.
    const struct {
        const char* cpu;
        const char* failing;
        const char* rest;
    } cases[] = {
        {"thumb", "writearray16", ""},
        {"thumb", "set_bp", ""},
        {"thumb", "CPSR?", "clear_bp "},
        {"thumb", "CPSR=f3", "r1=ab r2=2 CPSR=d3 clear_bp "},
        {"thumb", "r1=ab", "r2=2 CPSR=d3 clear_bp "},
        {"id1836", "EPSR=1000000", "clear_bp "},
        {"blackfin", "P5=20000000", "clear_bp "},
    };
    for (const auto& [cpu, failing, rest] : cases) {
        failing_step = failing;
        EXPECT_EQ(run(cpu), kAccessFailed) << failing;
        EXPECT_THAT(steps, EndsWith(failing_step + " " + rest));
    }

    failing_step.clear();
    run_error = 9;
    EXPECT_EQ(run("thumb").id, 9);
    // The host's own run error is returned after the cleanup, without reading the pc.
    EXPECT_THAT(steps, EndsWith("run CPSR=d3 clear_bp "));
}

TEST_F(RunAgent, JudgesWhereTheAgentStopped) {
    // The address is read from the stall register, which still holds the 0xAB loaded before the
    // run.
    const Error stalled{-1, "The target agent stalled at flash address 0x000000ab"};
    const Error crashed{-1, "The target agent encountered a hardware exception"};
    // A pc at the start means a stall and one off the finish a crash, but id1825 may stop 8 bytes
    // late, though not 16. The last two rows show that only the low 32 bits of the pc count.
    const struct {
        const char* cpu;
        uint64_t pc;
        Error error;
    } cases[] = {
        {"thumb", kStart, stalled},
        {"thumb", kStart - 2, crashed},
        {"thumb", kFinish + 8, crashed},
        {"id1825", kFinish + 8, kNoError},
        {"id1825", kFinish + 16, crashed},
        {"thumb", 0xFFFFFFFF'00000000 | kFinish, kNoError},
        {"thumb", 0xFFFFFFFF'00000000 | kStart, stalled},
    };
    for (const auto& [cpu, pc, error] : cases) {
        stop = pc;
        EXPECT_EQ(run(cpu), error) << std::hex << pc;
        // The exception registers are read exactly when the run is judged bad.
        EXPECT_EQ(steps.ends_with("rcm_srs1? "), static_cast<bool>(error));
    }

    // Below that address the core stops where it should.
    constexpr uint64_t kLowStart = 0x1FFF'FF00;
    // The same 8 bytes late that passed for id1825 at kStart count as a crash here.
    stop = kLowStart + (kFinish - kStart) + 8;
    EXPECT_EQ(run("id1825", 16, "r1", kLowStart), crashed);

    stop = kStart;
    // Without a stall register the message carries no address.
    EXPECT_EQ(run("PowerPC", 32, nullptr), (Error{-1, "The target agent stalled"}));
    EXPECT_THAT(steps, HasSubstr("pc? RAM_VLE? msr? esr? srr0? "));
    failing_step = "pc?";
    EXPECT_EQ(run("thumb"), kAccessFailed);
    // If the pc cannot be read there is nothing to judge, so the stall register is left unread.
    EXPECT_THAT(steps, Not(HasSubstr("r1?")));
}

}  // namespace
}  // namespace test
