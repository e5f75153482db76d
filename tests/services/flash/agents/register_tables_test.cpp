// The registers that each family's agents are given, as the host sees them written: names, values
// and which of them are addresses. The runner here only records; no processor is needed.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "agent_rig.h"
#include "services/flash/agents/catalogue.h"
#include "support/flash_fixture.h"

namespace test::agents {
namespace {

// One register write, as a test expects it or as the host saw it. Tables are compared as whole
// vectors, so the order in which the registers are written counts as much as their names and
// values, and reordering a family's table fails its test.
struct Reg {
    std::string name;
    uint64_t value = 0;
    // An expected entry that leaves this out demands false: `{"r5", 0xAA}` matches only a value
    // that was not sent as an address. The flag takes part in the defaulted comparison like the
    // other members.
    bool is_addr = false;
    bool operator==(const Reg&) const = default;
};

// Lets the test library print tables that differ. The suffix matters when the flag alone is wrong:
// `r3=0x10002000 (addr)` against `r3=0x10002000`.
std::ostream& operator<<(std::ostream& out, const Reg& reg) {
    return out << reg.name << "=0x" << std::hex << reg.value << (reg.is_addr ? " (addr)" : "");
}

// Block 1 of the rig's bank, and the rig's buffer in RAM.
constexpr uint64_t kBufferStart = 0x2000'1000;
// These 64 bytes are 32 half-words, which is the count that the Blackfin tables expect in P3. They
// also fill the write buffers of two 16-bit chips once, 2 * 32 bytes, but not those of four chips,
// so the buffered 64-bit case passes a longer range.
constexpr uint64_t kLength = 0x40;
// One past the last byte, 0x20001040. Agents that are given an end address get this one, not the
// address of the last word.
constexpr uint64_t kBufferEnd = kBufferStart + kLength;
// Has to agree with the place where the rig loads its agents: the value of P5 and the addresses of
// the words kept past the Thumb and PowerPC agents are expected relative to it.
constexpr uint64_t kAgentStart = 0x2000'0000;

// A block grows with the number of chips side by side, and so does the address of the second one:
// 0x10002000 on a 16-bit bus, 0x10004000 on 32 bits and 0x10008000 on 64 bits.
uint64_t block1(uint32_t bus_bits) {
    return 0x1000'0000 + 8 * kKiB * bus_bits / 16;
}

// The writes of the last run's table, and the register the runner adds for Blackfin agents. Each
// run ends at its breakpoint, so that an unlock agent before it succeeds.
std::vector<Reg> registers_given(Rig& rig, uint64_t flash_start, uint64_t length = kLength) {
    // Where each run began among the recorded calls.
    std::vector<size_t> runs{0};
    // Stands in for the processor. No agent code is executed, so the flash stays as it was and
    // what a run leaves behind is the list of calls that led up to it.
    rig.service.offer("target_run", [&rig, &runs](const Value&) {
        // Noted on entry, so the register writes made for this run lie below this index and those
        // for a following run lie at or above it.
        runs.push_back(rig.calls.size());
        if (!rig.target.breakpoints.empty()) {
            // The run has to look finished: the program counter is put on the first breakpoint, as
            // if the agent had reached its end.
            rig.target.setReg("pc", rig.target.breakpoints.begin()->second);
        }
        // Error number 0 reports that the run itself succeeded, so the service goes on from an
        // unlock agent to the one that programs.
        return Fields().record("einfo", Fields().num("id", 0));
    });
    rig.target.loadRam(kBufferStart, Bytes(length, 0));
    // The index 0 that `runs` starts with is only right if the copy's calls are the first ones
    // recorded, so the list is emptied just before the copy.
    rig.calls.clear();
    // The result is dropped, since the callers judge the registers alone. The data are already in
    // RAM, so the source registers hold exactly the addresses passed here.
    rig.copyToFlash(1, kBufferStart, kBufferStart + length, flash_start);
    // Only the initial 0 is there, so no agent was started. The empty table then fails the
    // comparison or search in the calling test.
    if (runs.size() < 2) return {};
    std::vector<Reg> written;
    // Takes the calls between the last two marks. With a single run, marks of {0, 18} select calls
    // 0 to 17; with an unlock agent before it, marks of {0, 12, 30} select 12 to 29 and leave out
    // the registers of the unlock agent.
    for (size_t i = runs[runs.size() - 2]; i < runs.back(); ++i) {
        const HostCall& call = rig.calls[i];
        if (call.name != "target_regwrite") continue;
        const std::string name = call.fields["regname"].str();
        // These hold the processor's status and are no parameters of an agent, so the expected
        // tables do not list them.
        if (name == "CPSR" || name == "EPSR") continue;
        written.push_back({name, call.fields["data"].lnum(), call.fields["is_addr"].flag()});
    }
    return written;
}

// Each block builds a fresh rig, so neither recorded calls nor the replaced run handler carry over
// from one processor to the next. Together they cover agents that program word by word, those that
// fill the write buffer, and a bus with two chips.
TEST(RegisterTables, OfAmdAgents) {
    // One 16-bit chip: commands in the low half, unlock offsets of 0xAAA and 0x554 bytes.
    const uint64_t base16 = block1(16), u1 = base16 + 0xAAA, u2 = base16 + 0x554;
    {
        Rig rig(kMips, 16, kAmd);
        // The data start at the block's own address here, so r9 is an address in the block beyond
        // the range: 0x10002000 + 0x40 + 32 = 0x10002060. No byte at that address is programmed by
        // this copy.
        EXPECT_EQ(registers_given(rig, base16),
                  (std::vector<Reg>{{"r1", kBufferEnd, true},
                                    {"r2", u1, true},
                                    {"r3", base16, true},
                                    {"r4", u2, true},
                                    {"r5", 0xAA},
                                    {"r7", 0x55},
                                    {"r8", kBufferStart, true},
                                    {"r9", base16 + kLength + 32, true},
                                    {"r10", 0xA0},
                                    {"r11", 0x20},
                                    {"r12", 0x90},
                                    {"r24", 0x00}}));
    }
    {
        // Away from the block's start, S is the block's address.
        Rig rig(kPpc, 16, kAmd | kBuffer);
        // With data starting at 0x10002100, the block's address 0x10002000 lies before the range
        // and serves in r9. A 32-byte buffer holds 16 half-words, and the chip is told one less
        // than their number, hence 15 in r11 beside the byte count of 32 in r24.
        EXPECT_EQ(registers_given(rig, base16 + 0x100),
                  (std::vector<Reg>{{"r1", kBufferEnd, true},
                                    {"r2", u1, true},
                                    {"r3", base16 + 0x100, true},
                                    {"r4", u2, true},
                                    {"r5", 0xAA},
                                    {"r7", 0x55},
                                    {"r8", kBufferStart, true},
                                    {"r9", base16, true},
                                    {"r10", 0x25},
                                    {"r11", 15},
                                    {"r12", 0x29},
                                    {"r24", 32}}));
    }
    {
        Rig rig(kSuperH, 16, kAmd | kBuffer);
        // The same buffer commands as in the PowerPC table, but with the byte count in r13 and no
        // address beyond the range: r9 is not written at all.
        EXPECT_EQ(registers_given(rig, base16), (std::vector<Reg>{{"r1", kBufferEnd, true},
                                                                  {"r2", u1, true},
                                                                  {"r3", base16, true},
                                                                  {"r4", u2, true},
                                                                  {"r5", 0xAA},
                                                                  {"r7", 0x55},
                                                                  {"r8", kBufferStart, true},
                                                                  {"r10", 0x25},
                                                                  {"r11", 15},
                                                                  {"r12", 0x29},
                                                                  {"r13", 32}}));
    }
    {
        Rig rig(kColdFire, 16, kAmd);
        // The values match those of the MIPS word agent. Addresses go into the A registers and
        // commands into the D registers, and the order of writing differs.
        EXPECT_EQ(registers_given(rig, base16),
                  (std::vector<Reg>{{"A0", u1, true},
                                    {"A1", u2, true},
                                    {"A2", kBufferStart, true},
                                    {"A3", kBufferEnd, true},
                                    {"A4", base16, true},
                                    {"A5", base16 + kLength + 32, true},
                                    {"D0", 0xAA},
                                    {"D1", 0x55},
                                    {"D2", 0x20},
                                    {"D3", 0xA0},
                                    {"D4", 0x90},
                                    {"D5", 0x00}}));
    }
    {
        Rig rig(kBlackfin, 16, kAmd | kBypass);
        // P3 counts half-words, 0x40 / 2 = 32, where other families are given the buffer's end. P5
        // comes last because the runner adds it after the agent's own table.
        EXPECT_EQ(registers_given(rig, base16), (std::vector<Reg>{{"P0", u1, true},
                                                                  {"P1", u2, true},
                                                                  {"P2", kBufferStart, true},
                                                                  {"P3", kLength / 2},
                                                                  {"P4", base16, true},
                                                                  {"R0", 0xAA},
                                                                  {"R1", 0x55},
                                                                  {"R2", 0x20},
                                                                  {"R3", 0xA0},
                                                                  {"R4", 0x90},
                                                                  {"R5", 0x00},
                                                                  {"P5", kAgentStart, true}}));
    }
    {
        // Two 16-bit chips: each command in both halves, unlock offsets of 0x1554 and 0xAA8.
        Rig rig(kArm, 32, kAmd | kBuffer);
        // Both chips see the address shifted by one bit more than on a 16-bit bus, so the unlock
        // offsets double: 0xAAA becomes 0x1554 and 0x554 becomes 0xAA8.
        const uint64_t base32 = block1(32);
        // The scratch words follow the agent, whose length is its own affair.
        AgentBuildBuffer buffer{};
        AgentImage agent;
        // Builds the agent just to learn its size. The bus width has to be the rig's, as the
        // expected scratch address follows from this length.
        amd_build_thumb_buffered_agent(agent, buffer, 32);
        // Rounds up to a multiple of four: an agent of 0x66 bytes would put the words at
        // 0x20000068, while one of 0x64 bytes would leave them right behind it at 0x20000064.
        const uint64_t scratch = (kAgentStart + agent.size + 3) & ~uint64_t{3};
        // R12 is a count for each chip, 16 half-words less one in either half, while R11 is the
        // bytes of both buffers together, 2 * 32 = 64.
        EXPECT_EQ(registers_given(rig, base32), (std::vector<Reg>{{"R0", 0x00A000A0},
                                                                  {"R1", kBufferStart, true},
                                                                  {"R2", base32 + 0x1554, true},
                                                                  {"R3", base32, true},
                                                                  {"R4", base32 + 0xAA8, true},
                                                                  {"R5", 0x00AA00AA},
                                                                  {"R6", 0x00700070},
                                                                  {"R7", 0x00550055},
                                                                  {"R8", kBufferEnd, true},
                                                                  {"R9", 0x00800080},
                                                                  {"R10", 0x00290029},
                                                                  {"R11", 64},
                                                                  {"R12", 0x000F000F},
                                                                  {"R13", scratch, true},
                                                                  {"R14", 0x00250025}}));
    }
}

// The words that a Thumb buffer agent saves at sp lie past its last instruction, whatever its
// length; the first of them on a word boundary.
TEST(RegisterTables, OfThumbAgentsKeepTheirSavedWordsClearOfTheirCode) {
    constexpr uint32_t kStatus = kStatusAfterBuffer | kNoDataPolling;
    // The widths and the way of polling vary so that the rounding is tried on more than one agent.
    for (const auto& [bus, polling] :
         {std::pair{8u, 0u}, std::pair{16u, 0u}, std::pair{32u, 0u}, std::pair{16u, kStatus}}) {
        SCOPED_TRACE(std::to_string(bus) + (polling != 0 ? " status" : " data"));
        Rig rig(kArm, bus, kAmd | kBuffer | polling);
        uint64_t code_end = 0;
        uint64_t saved_at = 0;
        // Reads both ends of the claim from the same run: the agent's extent from the request, and
        // the stack pointer from the target, where the service has already written it. If an
        // unlock agent ran first, the later run overwrites its values.
        rig.service.offer("target_run", [&](const Value& in) {
            code_end = in["agent"]["start_addr"].address() + in["agent"]["agent_size"].num();
            saved_at = rig.target.reg("R13").value_or(0);
            rig.target.setReg("pc", rig.target.breakpoints.begin()->second);
            return Fields().record("einfo", Fields().num("id", 0));
        });
        rig.target.loadRam(kBufferStart, Bytes(kLength, 0));
        rig.copyToFlash(1, kBufferStart, kBufferEnd, rig.blockAddress(1));
        // Still 0 if nothing was run. The checks below would then compare zeros, and three of them
        // would pass without having tested an agent.
        ASSERT_NE(code_end, 0u);
        EXPECT_GE(saved_at, code_end);
        // Together with the check before it and the alignment after it, this allows a single
        // address: the end of the code rounded up to a multiple of four.
        EXPECT_LT(saved_at, code_end + 4);
        EXPECT_EQ(saved_at % 4, 0u);
    }
}

TEST(RegisterTables, OfAmdAgentsUnderTheDetectOptions) {
    // Two 16-bit chips whose commands are repeated bytewise, and a mask that keeps them from the
    // second byte: every command word the agent is given is masked, the count word too, while
    // addresses and the buffer's byte count are not.
    Rig rig(kArm, 32, kAmd | kBuffer);
    // The options have to be in the bank's record before the copy, since the service works out the
    // command words while it handles that request.
    record::repeat_cmd_bytes.set(rig, true);
    record::cmd_mask_low.set(rig, 0xFFFF00FF);
    const uint64_t base32 = block1(32);
    AgentBuildBuffer buffer{};
    AgentImage agent;
    amd_build_thumb_buffered_agent(agent, buffer, 32);
    const uint64_t scratch = (kAgentStart + agent.size + 3) & ~uint64_t{3};
    // Traced for R0: 0xA0 repeated in each byte is 0xA0A0A0A0, and the mask 0xFFFF00FF leaves
    // 0xA0A000A0. The count 15 goes the same way to 0x0F0F000F. R2 would become 0x10000054 if
    // addresses were masked. For R11 it is the repetition that would show, as the mask alone
    // leaves 64 unchanged.
    EXPECT_EQ(registers_given(rig, base32), (std::vector<Reg>{{"R0", 0xA0A000A0},
                                                              {"R1", kBufferStart, true},
                                                              {"R2", base32 + 0x1554, true},
                                                              {"R3", base32, true},
                                                              {"R4", base32 + 0xAA8, true},
                                                              {"R5", 0xAAAA00AA},
                                                              {"R6", 0x70700070},
                                                              {"R7", 0x55550055},
                                                              {"R8", kBufferEnd, true},
                                                              {"R9", 0x80800080},
                                                              {"R10", 0x29290029},
                                                              {"R11", 64},
                                                              {"R12", 0x0F0F000F},
                                                              {"R13", scratch, true},
                                                              {"R14", 0x25250025}}));
}

// The buffered tables hold two sizes that must change together with the buffer or the bus: the
// count for each chip, in words less one, and the whole buffer in bytes less one bus word.
TEST(RegisterTables, OfScsAgents) {
    const uint64_t base16 = block1(16), base32 = block1(32);
    {
        // The write buffer of one chip is 32 bytes.
        Rig rig(kMips, 16, kScs | kBuffer);
        // For one chip of 32 bytes the count in r5 is 32 / 2 - 1 = 15, and r10 is 32 - 2 = 30.
        EXPECT_EQ(registers_given(rig, base16), (std::vector<Reg>{{"r1", kBufferEnd, true},
                                                                  {"r2", 0xE8},
                                                                  {"r3", base16, true},
                                                                  {"r4", 0x80},
                                                                  {"r5", 15},
                                                                  {"r7", 0xD0},
                                                                  {"r8", kBufferStart, true},
                                                                  {"r10", 30},
                                                                  {"r11", 0xFF},
                                                                  {"r12", 0x50}}));
    }
    {
        Rig rig(kArm, 32, kScs | kBuffer);
        // Two chips take 64 bytes as 16 bus words, so each half of r3 still holds 15, while r10
        // becomes 64 - 4 = 60.
        EXPECT_EQ(registers_given(rig, base32), (std::vector<Reg>{{"r0", 0x00E800E8},
                                                                  {"r1", base32, true},
                                                                  {"r2", 0x00800080},
                                                                  {"r3", 0x000F000F},
                                                                  {"r5", kBufferStart, true},
                                                                  {"r8", kBufferEnd, true},
                                                                  {"r9", 0x00D000D0},
                                                                  {"r10", 60},
                                                                  {"r11", 0x00FF00FF},
                                                                  {"r12", 0x00500050}}));
    }
    {
        Rig rig(kColdFire, 16, kScs);
        // A word agent needs neither count nor buffer size: D3 holds the word program command 0x40
        // in place of the buffered 0xE8.
        EXPECT_EQ(registers_given(rig, base16), (std::vector<Reg>{{"D3", 0x40},
                                                                  {"A0", base16, true},
                                                                  {"D1", 0x80},
                                                                  {"A2", kBufferStart, true},
                                                                  {"A3", kBufferEnd, true}}));
    }
    {
        Rig rig(kBlackfin, 16, kScs);
        // The same two constants as for ColdFire, but with the length in half-words instead of an
        // end address, and with the runner's P5 at the end.
        EXPECT_EQ(registers_given(rig, base16), (std::vector<Reg>{{"P2", kBufferStart, true},
                                                                  {"P3", kLength / 2},
                                                                  {"P4", base16, true},
                                                                  {"R2", 0x80},
                                                                  {"R3", 0x40},
                                                                  {"P5", kAgentStart, true}}));
    }
}

// The command that an scs agent programs with shows whether it was chosen to use the buffer.
TEST(RegisterTables, OfScsAgentsThatNoUnusableBufferMakesBuffered) {
    // The loop below unpacks these members by position, so their order has to match its list of
    // names. The register differs by processor: r0 on Arm, r2 on MIPS and PowerPC.
    const struct {
        Cpu cpu;
        uint32_t bus;
        uint32_t traits;
        const char* command_register;
    } cases[] = {
        {kMips, 8, kScs | kBuffer, "r2"},
        {kMips, 16, kScs | kBuffer, "r2"},
        {kMips, 32, kScs | kBuffer, "r2"},
        {kPpc, 8, kScs | kBuffer, "r2"},
        {kPpc, 16, kScs | kBuffer | kStatusAfterBuffer, "r2"},
        {kPpc, 32, kScs | kBuffer | kStatusAfterBuffer, "r2"},
        {kArm, 8, kScs | kBuffer | kStatusAfterBuffer, "r0"},
        {kArm, 16, kScs | kBuffer, "r0"},
        {kArm, 32, kScs | kBuffer, "r0"},
    };
    for (const auto& [cpu, bus, traits, command_register] : cases) {
        // Each row runs twice, and the only difference is the trait for an unusable buffer, so a
        // changed command can have no other cause.
        for (const bool usable : {true, false}) {
            SCOPED_TRACE(cpu.name + (" " + std::to_string(bus)) + (usable ? "" : " unusable"));
            Rig rig(cpu, bus, usable ? traits : traits | kUnusableBuffer);
            // Commands in the low byte of each 16-bit chip, or of the one 8-bit chip.
            const uint64_t command = usable ? 0xE8 : 0x40;
            // Multiplying by 0x10001 copies the command into both halves for two 16-bit chips:
            // 0xE8 becomes 0x00E800E8 and 0x40 becomes 0x00400040. Narrower buses have one chip
            // and take it as it is.
            const uint64_t word = bus == 32 ? command * 0x10001 : command;
            const std::vector<Reg> given = registers_given(rig, rig.blockAddress(1));
            // Looks for this single write and leaves the rest of the table open. An empty table,
            // from a copy that started no agent, fails here too.
            EXPECT_NE(std::find(given.begin(), given.end(), Reg{command_register, word}),
                      given.end());
        }
    }

    // The only agent of a 64-bit bus is a buffered one.
    Rig rig(kPpcFpu, 64, kScs | kBuffer | kStatusAfterBuffer | kUnusableBuffer);
    // The 256 bytes are two full buffers of four 32-byte chips, so the range is long enough to
    // call for an agent and the refusal comes from the choice of agent, not from the length.
    EXPECT_EQ(rig.programByAgent(1, rig.blockAddress(1), Bytes(256)), kNoAgent);
    // The same reason has to come back when the driver is merely asked whether it is valid, so a
    // host can learn it before programming anything.
    EXPECT_EQ(rig.driverValid(), (Validity{false, kNoAgent.text}));
}

// A word agent on SuperH: r0 carries the word program command 0x40, and the table has no count or
// buffer size.
TEST(RegisterTables, OfTheM5mAgent) {
    const uint64_t base16 = block1(16);
    Rig rig(kSuperH, 16, kM5m);
    EXPECT_EQ(registers_given(rig, base16), (std::vector<Reg>{{"r0", 0x40},
                                                              {"r1", base16, true},
                                                              {"r2", 0x80},
                                                              {"r5", kBufferStart, true},
                                                              {"r8", kBufferEnd, true},
                                                              {"r9", 0xD0},
                                                              {"r11", 0xFF}}));
}

// Commands for this bus are 64 bits wide. The cases differ in whether the processor has
// floating-point registers to hold such a word whole.
TEST(RegisterTables, OfPowerPcAgentsForA64BitBus) {
    // Four 16-bit chips: commands in every quarter, unlock offsets of 0x2AA8 and 0x1550.
    const uint64_t base = block1(64), u1 = base + 0x2AA8, u2 = base + 0x1550;
    {
        Rig rig(kPpcFpu, 64, kAmd | kBypass);
        // The whole command words go into `fpr` registers, while addresses stay in the general
        // ones. The unlock offsets are four times those of a single chip: 4 * 0xAAA = 0x2AA8 and 4
        // * 0x554 = 0x1550.
        EXPECT_EQ(registers_given(rig, base), (std::vector<Reg>{{"r1", kBufferEnd, true},
                                                                {"r2", u1, true},
                                                                {"r3", base, true},
                                                                {"r4", u2, true},
                                                                {"fpr5", 0x00AA00AA00AA00AA},
                                                                {"fpr7", 0x0055005500550055},
                                                                {"r8", kBufferStart, true},
                                                                {"r9", base + kLength + 32, true},
                                                                {"fpr10", 0x00A000A000A000A0},
                                                                {"fpr11", 0x0020002000200020},
                                                                {"fpr12", 0x0090009000900090},
                                                                {"fpr24", 0}}));
    }
    {
        // Without floating-point registers the command words come in halves, two of them from a
        // data block past the agent, below which the agent keeps its stack frame.
        Rig rig(kPpc, 64, kAmd);
        // Rounded down, which costs at most 3 of the 128 bytes, so at least 125 remain between the
        // end of the code and this block for what the agent keeps below `sp`.
        const uint64_t data_block = (kAgentStart + ppc::kAmdWord64.size + 128) & ~uint64_t{3};
        // Only the first unlock word is passed in registers, as its two halves in r9 and r10. The
        // agent finds the other words through `sp`, which points at the block in RAM.
        EXPECT_EQ(registers_given(rig, base), (std::vector<Reg>{{"r3", base, true},
                                                                {"r4", kBufferStart, true},
                                                                {"r5", kBufferEnd, true},
                                                                {"r6", u1, true},
                                                                {"r7", u2, true},
                                                                {"r9", 0x00AA00AA},
                                                                {"r10", 0x00AA00AA},
                                                                {"sp", data_block, true}}));
        // The halves of one word lie next to each other: offsets 8 and 12 make the 0x55 word, 16
        // and 20 the 0xA0 word. The service must have written them before the run, as no agent
        // code has touched this RAM.
        for (const auto& [offset, half] :
             {std::pair{8, 0x00550055u}, {12, 0x00550055u}, {16, 0x00A000A0u}, {20, 0x00A000A0u}}) {
            EXPECT_EQ(rig.target.read(data_block + offset, 4), half) << offset;
        }
    }
    {
        // A range shorter than one buffer of all four chips would be programmed without agent.
        Rig rig(kPpcFpu, 64, kScs | kBuffer | kStatusAfterBuffer);
        // The end in r1 follows the longer range, so `kBufferEnd` does not apply. Four chips hold
        // 128 bytes, or 16 bus words: each quarter of fpr5 is 15, and r10 is 128 - 8 = 120.
        EXPECT_EQ(registers_given(rig, base, 256),
                  (std::vector<Reg>{{"r1", kBufferStart + 256, true},
                                    {"fpr2", 0x00E800E800E800E8},
                                    {"r3", base, true},
                                    {"r4", 0x0080008000800080},
                                    {"fpr5", 0x000F000F000F000F},
                                    {"fpr7", 0x00D000D000D000D0},
                                    {"r8", kBufferStart, true},
                                    {"r10", 4 * 32 - 8}}));
    }
}

}  // namespace
}  // namespace test::agents
