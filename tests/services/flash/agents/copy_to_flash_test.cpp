// Every programming agent, executed against the chip models through the built library.
#include <gmock/gmock.h>

#include <chrono>
#include <cstdio>
#include <ctime>

#include "agent_rig.h"

namespace test::agents {
namespace {

using testing::HasSubstr;

// The bus cycles of two steps of an agent, as describe() writes them. A command goes to the flash
// address, or to unlock address 1 or 2; D is data, r is a poll, s+r a poll
// with dummy reads and 70@1+r a poll of the status that asks for it before each read. A chip is
// busy for one read after a buffer of `scs`.
constexpr char kAmdWords[] = "AA@1 55@2 A0@1 D r AA@1 55@2 A0@1 D r";
constexpr char kAmdBypass[] = "AA@1 55@2 20@1 A0 D r A0 D r 90@1 00@1";
constexpr char kAmdBypassDummy[] = "AA@1 55@2 20@1 A0 D s+r A0 D s+r 90@1 00@1";
constexpr char kAmdBypassAtU1[] = "AA@1 55@2 20@1 A0@1 D r A0@1 D r 90@1 00@1";
constexpr char kAmdBypassAtU1Dummy[] = "AA@1 55@2 20@1 A0@1 D s+r A0@1 D s+r 90@1 00@1";
constexpr char kAmdBuffers[] = "AA@1 55@2 25 count D 29 r AA@1 55@2 25 count D 29 r";
constexpr char kAmdStatus[] = "AA@1 55@2 25 count D 29 70@1+r AA@1 55@2 25 count D 29 70@1+r";
constexpr char kScsWords[] = "40 D r 40 D r";
constexpr char kScsBuffers[] = "E8 r count D D0 E8 r E8 r E8 r count D D0";
constexpr char kScsWaiting[] = "E8 r count D D0 r E8 r count D D0 r";
// Only before the first buffer: clearing the status later would hide an error of the buffer before.
constexpr char kScsPrelude[] = "FF 50 E8 r count D D0 E8 r E8 r E8 r count D D0";

struct Choice {
    Cpu cpu;
    std::vector<uint32_t> buses;
    uint32_t traits;
    const char* cycles;
};

const Choice kChoices[] = {
    {kMips, {8, 16, 32}, kAmd | kBypass, kAmdWords},
    {kMips, {8, 32}, kAmd | kBuffer, kAmdWords},
    {kMips, {16}, kAmd | kBuffer | kDummyReads, kAmdBuffers},
    {kMipsVariant, {16}, kAmd, kAmdWords},
    {kPpc, {8, 16, 32, 64}, kAmd, kAmdWords},
    {kPpc, {8, 16, 32, 64}, kAmd | kBypass, kAmdBypass},
    {kPpc, {8, 64}, kAmd | kBuffer, kAmdWords},
    {kPpc, {16, 32}, kAmd | kBuffer | kBypass | kDummyReads, kAmdBuffers},
    {kPpc, {32}, kAmd | kBypass | kDummyReads, kAmdBypassDummy},
    {kPpcFpu, {64}, kAmd | kBypass, kAmdBypass},
    {kPpcFpu, {64}, kAmd | kBypass | kDummyReads, kAmdBypassDummy},
    {kColdFire, {8, 16, 32}, kAmd, kAmdWords},
    {kColdFire, {8, 16, 32}, kAmd | kBypass | kDummyReads, kAmdBypassAtU1Dummy},
    {kColdFire, {8, 16, 32}, kAmd | kBuffer | kBypass, kAmdBuffers},
    {kArm, {8, 16, 32}, kAmd, kAmdWords},
    {kArm, {8, 16}, kAmd | kBypass, kAmdWords},
    {kArm, {32}, kAmd | kBypass, kAmdBypass},
    {kArm, {8, 16, 32}, kAmd | kBuffer | kBypass | kDummyReads, kAmdBuffers},
    {kArm, {16}, kAmd | kBuffer | kStatusAfterBuffer | kNoDataPolling, kAmdStatus},
    // The status register is needed even where the data shows the end of a buffer.
    {kArm, {16}, kAmd | kBuffer | kStatusAfterBuffer, kAmdStatus},
    {kArm, {16}, kAmd | kBuffer | kStatusAfterBuffer | kNoDataPolling | kStatusQuirks, kAmdStatus},
    {kArm, {32}, kAmd | kBuffer | kStatusAfterBuffer | kSwapped, kAmdBuffers},
    {kArmThumbOnly, {32}, kAmd | kBuffer | kByteChips, kAmdBuffers},
    {kBlackfin, {16}, kAmd | kBypass | kBuffer, kAmdBypassAtU1},
    {kSuperH, {16}, kAmd | kBuffer | kDummyReads, kAmdBuffers},
    {kSuperH, {32}, kAmd | kBypass | kBuffer, kAmdBypass},

    {kMips, {8, 16, 32}, kScs, kScsWords},
    {kMips, {8, 16}, kScs | kBuffer, kScsBuffers},
    {kMips, {16}, kScs | kBuffer | kByteChips, kScsWords},
    {kMips, {8, 16, 32}, kScs | kBuffer | kStatusAfterBuffer, kScsWords},
    {kMips, {32}, kScs | kBuffer, kScsPrelude},
    {kPpc, {8, 16, 32}, kScs | kStatusAfterBuffer, kScsWords},
    {kPpc, {8, 16}, kScs | kBuffer, kScsBuffers},
    {kPpc, {16, 32}, kScs | kBuffer | kByteChips, kScsWords},
    {kPpc, {8, 16, 32}, kScs | kBuffer | kStatusAfterBuffer, kScsWaiting},
    {kPpcFpu, {64}, kScs | kBuffer | kStatusAfterBuffer, kScsWaiting},
    {kColdFire, {16, 32}, kScs | kBuffer, kScsWords},
    {kColdFire, {16}, kScs | kByteChips, kScsWords},
    {kArm, {8, 16, 32}, kScs | kStatusAfterBuffer, kScsWords},
    {kArm, {8}, kScs | kBuffer, kScsWords},
    {kArm, {16}, kScs | kBuffer, kScsPrelude},
    {kArm, {32}, kScs | kBuffer, kScsPrelude},
    {kArm, {8, 16, 32}, kScs | kBuffer | kStatusAfterBuffer, kScsWaiting},
    {kPpc, {8, 16}, kScs | kBuffer | kStatusQuirks, kScsBuffers},
    {kPpc, {8, 16, 32}, kScs | kBuffer | kStatusAfterBuffer | kStatusQuirks, kScsWaiting},
    {kMips, {32}, kScs | kBuffer | kStatusQuirks, kScsPrelude},
    {kArm, {16, 32}, kScs | kBuffer | kStatusQuirks, kScsPrelude},
    {kBlackfin, {16}, kScs | kBuffer, kScsWords},
    {kBlackfin, {16}, kScs | kByteChips, kScsWords},

    {kSuperH, {16}, kM5m, kScsWords},
    {kSuperH, {16}, kM5m | kByteChips, kScsWords},
};

std::string hex(uint64_t value, int digits) {
    char text[20];
    std::snprintf(text, sizeof text, "%.*X", digits, static_cast<uint32_t>(value));
    return text;
}

Error stalled_at(uint64_t address) {
    char text[64];
    std::snprintf(text, sizeof text, "The target agent stalled at flash address 0x%.8x",
                  static_cast<uint32_t>(address));
    return {-1, text};
}

// The last agent's cycles, for `data` programmed at `start`; like cycles in a row appear once.
std::string describe(const Rig& rig, uint32_t block_offset, uint32_t start, const Bytes& data) {
    const Bank& flash = rig.target.flash;
    const uint32_t chip_bits = flash.setup().chip.bits;
    std::vector<std::string> tokens;
    for (const Bank::Access& access : flash.trace) {
        const uint32_t index = access.offset - start;
        const uint32_t word = (access.offset - block_offset) / flash.busBytes();
        const auto low =
            static_cast<uint8_t>(access.value >> (flash.setup().swapped_lanes ? 8 : 0));
        std::string token = hex(low, 2) + (word == 0x555 ? "@1" : word == 0x2AA ? "@2" : "");
        if (!access.write) {
            token = index < data.size() ? "r" : "s+r";
            if (token == "r" && !tokens.empty() && tokens.back() == "s+r") continue;
            if (token == "r" && !tokens.empty() && tokens.back() == "70@1") {
                tokens.back() = "70@1+r";
                if (tokens.size() > 1 && tokens[tokens.size() - 2] == tokens.back()) {
                    tokens.pop_back();
                }
                continue;
            }
        } else if (index < data.size() &&
                   access.value ==
                       load_number({&data[index], access.bytes}, rig.target.setup.big_endian)) {
            token = "D";
        } else if (low == kChipBufferBytes * 8 / chip_bits - 1) {
            token = "count";
        }
        if (tokens.empty() || tokens.back() != token) tokens.push_back(token);
    }
    std::string text;
    for (const std::string& token : tokens) text += (text.empty() ? "" : " ") + token;
    return text;
}

class EachAgent : public testing::TestWithParam<Choice> {
protected:
    void SetUp() override { SKIP_UNLESS_RUNS(GetParam().cpu); }

    // `check` gets a fresh board, and the bytes that the agent programs in one step.
    template <class Check>
    void onEachBoard(Check check, bool busy_after_clear = false) {
        const auto& [cpu, buses, traits, cycles] = GetParam();
        for (const uint32_t bus : buses) {
            for (const bool big_endian : cpu.bigEndianChoices()) {
                SCOPED_TRACE(std::to_string(bus) + (big_endian ? " bits, big" : " bits, little"));
                BoardSetup setup = target_for(cpu, bus, traits, big_endian);
                setup.bank.chip.status_busy_after_clear = busy_after_clear;
                Rig rig(setup, traits);
                const bool buffered = std::string_view(cycles).find("count") != std::string::npos;
                check(rig, buffered ? kChipBufferBytes * rig.target.setup.bank.chips : bus / 8);
            }
        }
    }

    // The same on chips that stay ready after a clear, as silicon does, and on chips that read
    // busy after it until an operation starts.
    template <class Check>
    void onEachBoardAndClear(Check check) {
        for (const bool busy_after_clear : {false, true}) {
            SCOPED_TRACE(busy_after_clear ? "busy after a clear" : "ready after a clear");
            onEachBoard(check, busy_after_clear);
        }
    }
};

TEST_P(EachAgent, SendsItsCommandsAndProgramsExactlyTheData) {
    onEachBoard([](Rig& rig, uint32_t step) {
        rig.target.flash.preload(0, random_bytes(rig.bank.block(0).size, 2));
        rig.traceAgents();
        const uint32_t block = rig.bank.block(1).offset;
        const Bytes two_steps = random_bytes(2 * step, 3);
        rig.expectPrograms(1, 256, two_steps);
        EXPECT_EQ(describe(rig, block, block + 256, two_steps), GetParam().cycles);

        // A whole locked block at the end of the bank, beyond which any access is a bus error.
        if (!(GetParam().traits & kM5m)) rig.target.flash.setLock(kLastBlock, Lock::Dynamic);
        rig.expectPrograms(kLastBlock, 0, random_bytes(rig.bank.block(kLastBlock).size));
        EXPECT_EQ(rig.reset(kLastBlock), Error{});
        EXPECT_TRUE(rig.target.flash.readsArray());
    });
}

TEST_P(EachAgent, ProgramsRangesThatAreNoWholeSteps) {
    onEachBoard([](Rig& rig, uint32_t step) {
        const uint32_t word = rig.target.flash.busBytes();
        const uint32_t size = 3 * step + 1;
        rig.target.flash.preload(rig.bank.block(1).offset + word + size, Bytes(step, 0x5A));
        rig.expectPrograms(1, word, random_bytes(size));
        EXPECT_EQ(rig.runs(), 1u);
        rig.expectPrograms(2, 0, random_bytes(step - 1));
        EXPECT_EQ(rig.runs(), 1u);
    });
}

// A write buffer holds one aligned page, whatever word the image starts at.
TEST_P(EachAgent, ProgramsAnImageThatStartsInsideAPage) {
    if (!(GetParam().traits & kScs)) GTEST_SKIP() << "the same for the others";
    onEachBoard([](Rig& rig, uint32_t) {
        const uint32_t offset = 3 * rig.target.flash.busBytes();
        // Up to a byte short of the end of the block.
        rig.expectPrograms(1, offset, random_bytes(rig.bank.block(1).size - offset - 1, 7));
    });
}

TEST_P(EachAgent, StallsAtTheChipThatNeverBecomesReady) {
    onEachBoard([](Rig& rig, uint32_t step) {
        // In the chip at the highest address, so that an agent must heed all of them.
        rig.target.flash.hangProgrammingAt(rig.bank.block(1).offset + 3 * step - 1);
        rig.instruction_limit = 20'001;
        rig.target.setReg("cpsr", 0x600000D2);
        // An agent without a final wait notices only when it asks for the next buffer.
        const bool late = std::string_view(GetParam().cycles).ends_with("D0");
        EXPECT_EQ(rig.programByAgent(1, rig.blockAddress(1), random_bytes(5 * step)),
                  stalled_at(rig.blockAddress(1) + (late ? 3 : 2) * step));
        EXPECT_TRUE(rig.target.breakpoints.empty());
        EXPECT_EQ(rig.target.reg("cpsr"), 0x600000D2u);
    });
}

Error programming_error(uint64_t address) {
    char text[64];
    std::snprintf(text, sizeof text, "Unknown programming error at 0x%.8llx",
                  static_cast<unsigned long long>(address));
    return {-1, text};
}

// Chips that report an error for the data, with each error bit on its own where they can.
TEST_P(EachAgent, ReportsDataThatTheChipsRefuse) {
    const uint32_t traits = GetParam().traits;
    const bool status_register = (traits & kAmd) && (traits & kNoDataPolling);
    if ((traits & kAmd) && !status_register) GTEST_SKIP() << "these chips show no status";
    onEachBoard([&](Rig& rig, uint32_t step) {
        for (const uint8_t bit :
             traits& kAmd ? std::vector<uint8_t>{0} : std::vector<uint8_t>{0x10, 0x08, 0x02}) {
            SCOPED_TRACE(int{bit});
            ChipFaults faults{.low_voltage = true};
            if (bit != 0) faults.error_bits = bit;
            rig.target.flash.setFaults(faults);
            rig.instruction_limit = 20'001;
            const Bytes before = rig.target.flash.contents();
            const Bytes data = random_bytes(2 * step);
            // An agent that wants the status exactly as ready waits on such chips for ever.
            const Error expected = rig.target.setup.isa == Isa::Blackfin
                                       ? stalled_at(rig.blockAddress(1))
                                       : programming_error(rig.blockAddress(1));
            EXPECT_EQ(rig.programByAgent(1, rig.blockAddress(1), data), expected);
            EXPECT_TRUE(rig.target.flash.contents() == before);
            rig.target.flash.reset();
        }
    });
}

// A host may look again before the chips are done with the last chunk, which some agents leave
// unawaited; and a refusal shows only once they are.
TEST_P(EachAgent, AwaitsTheChunkThatTheAgentLeftRunning) {
    onEachBoard([](Rig& rig, uint32_t step) {
        rig.service.offer("target_run", [&rig](const Value& in) {
            run_cpu(rig.target, in["agent"]["start_addr"].address(), rig.instruction_limit);
            return Fields();
        });
        rig.expectPrograms(1, 0, random_bytes(2 * step));
        if (GetParam().traits & kAmd) return;
        rig.target.flash.setFaults({.low_voltage = true, .error_bits = 0x10});
        if (rig.target.setup.isa != Isa::Blackfin) {
            EXPECT_EQ(rig.programByAgent(2, rig.blockAddress(2), random_bytes(2 * step)),
                      programming_error(rig.blockAddress(2)));
        }
    });
}

// The Blackfin agent wants the status to be exactly ready, and an agent that waits for each buffer
// of chips that read the array after a failed one reads their data for ever.
bool stalls_on_a_failed_chunk(const Rig& rig, const Choice& choice) {
    const bool waits = std::string_view(choice.cycles).ends_with("D0 r");
    return rig.target.setup.isa == Isa::Blackfin || (waits && (choice.traits & kStatusQuirks));
}

// A chunk whose data does not go in is reported, even when later chunks go in well.
TEST_P(EachAgent, ReportsAChunkThatFailedBeforeTheLast) {
    const uint32_t traits = GetParam().traits;
    if ((traits & kAmd) && !(traits & kNoDataPolling)) GTEST_SKIP() << "these chips show no status";
    onEachBoard([&](Rig& rig, uint32_t step) {
        rig.instruction_limit = 20'001;
        for (int32_t chunk = 0; chunk < 2; ++chunk) {
            SCOPED_TRACE(chunk);
            const int32_t block = 1 + chunk;
            rig.target.flash.stickBit(rig.bank.block(block).offset + chunk * step, 0, true);
            const Error expected = stalls_on_a_failed_chunk(rig, GetParam())
                                       ? stalled_at(rig.blockAddress(block) + chunk * step)
                                       : programming_error(rig.blockAddress(block));
            EXPECT_EQ(rig.programByAgent(block, rig.blockAddress(block), Bytes(3 * step)),
                      expected);
            rig.target.flash.reset();
        }
    });
}

// A copy that starts off a chunk boundary programs the bytes up to it through the host; a failure
// of the agent is reported where the agent began, not where the copy did.
TEST_P(EachAgent, NamesWhereTheAgentBeganForACopyOffAChunkBoundary) {
    const uint32_t traits = GetParam().traits;
    if ((traits & kAmd) && !(traits & kNoDataPolling)) GTEST_SKIP() << "these chips show no status";
    onEachBoard([&](Rig& rig, uint32_t step) {
        rig.instruction_limit = 20'001;
        const uint32_t word = rig.target.flash.busBytes();
        const uint64_t start = rig.blockAddress(1) + word;
        const uint32_t began = std::max(step, word);
        rig.target.flash.stickBit(rig.bank.block(1).offset + began, 0, true);
        const uint64_t agent_start = rig.blockAddress(1) + began;
        const Error expected = stalls_on_a_failed_chunk(rig, GetParam())
                                   ? stalled_at(agent_start)
                                   : programming_error(agent_start);
        EXPECT_EQ(rig.programByAgent(1, start, Bytes(3 * step)), expected);
    });
}

// Leaves the chips showing the error of a word that block 0 could not take, which they keep until
// their status is cleared.
void show_an_earlier_error(Rig& rig, uint32_t traits) {
    const uint32_t word = rig.target.flash.busBytes();
    rig.target.flash.stickBit(0, 0, true);
    EXPECT_TRUE(traits & kM5m ? rig.programByAgent(0, rig.blockAddress(0), Bytes(word))
                              : rig.programDirect(0, rig.blockAddress(0), Bytes(word)));
}

// An error that the chips showed before the agent ran is not the agent's.
TEST_P(EachAgent, IsNotBlamedForAnErrorThatTheChipsShowedBefore) {
    const uint32_t traits = GetParam().traits;
    if (traits & kAmd) GTEST_SKIP() << "only scs and m5m chips keep their error bits";
    onEachBoardAndClear([traits](Rig& rig, uint32_t step) {
        show_an_earlier_error(rig, traits);
        const uint32_t word = rig.target.flash.busBytes();
        // With and without bytes before the first step or after the last, which are programmed
        // first and show the status that the chips already had.
        rig.expectPrograms(1, 0, random_bytes(2 * step));
        const uint32_t head = step > word ? word : 0;
        const uint32_t tail = word > 1 ? 1 : 0;
        if (head + tail == 0) return;
        Bytes data = random_bytes(2 * step + tail);
        data.front() = data.back() = 0x5A;
        show_an_earlier_error(rig, traits);
        rig.expectPrograms(2, head, data);
    });
}

// Nor can an error of the chips' from before hide the same error of the run, or of the bytes after
// its last step, which are programmed before it.
TEST_P(EachAgent, ReportsARefusalThatShowsTheBitTheChipsAlreadyShowed) {
    const uint32_t traits = GetParam().traits;
    if (traits & kAmd) GTEST_SKIP() << "only scs and m5m chips keep their error bits";
    onEachBoardAndClear([traits](Rig& rig, uint32_t step) {
        show_an_earlier_error(rig, traits);
        if (step > 1) {
            Bytes data = random_bytes(2 * step + 1);
            data.back() = 0x5A;
            rig.target.flash.stickBit(rig.bank.block(1).offset + 2 * step, 0, true);
            const size_t runs = rig.runs();
            EXPECT_EQ(rig.programByAgent(1, rig.blockAddress(1), data),
                      programming_error(rig.blockAddress(1) + 2 * step));
            EXPECT_EQ(rig.runs(), runs);
            rig.target.flash.reset();
            show_an_earlier_error(rig, traits);
        }
        // That agent wants the status to be exactly ready, and waits for ever on such chips.
        if (rig.target.setup.isa == Isa::Blackfin) return;
        ChipFaults faults{.low_voltage = true};
        faults.error_bits = 0x10;
        rig.target.flash.setFaults(faults);
        rig.instruction_limit = 20'001;
        const Bytes before = rig.target.flash.contents();
        EXPECT_EQ(rig.programByAgent(1, rig.blockAddress(1), random_bytes(2 * step)),
                  programming_error(rig.blockAddress(1)));
        EXPECT_TRUE(rig.target.flash.contents() == before);
    });
}

// Some chips read the array after a failed buffer: the status is asked for, whatever the data
// there reads like.
TEST_P(EachAgent, ReportsAFailedLastBufferWhoseDataReadsLikeAReadyStatus) {
    if (!(GetParam().traits & kScs) || !(GetParam().traits & kBuffer)) {
        GTEST_SKIP() << "programs no buffer of scs chips";
    }
    onEachBoard([](Rig& rig, uint32_t step) {
        if (step == rig.target.flash.busBytes()) return;
        const Bytes data(2 * step, 0x80);
        rig.target.flash.stickBit(rig.bank.block(1).offset + step, 0, true);
        EXPECT_EQ(rig.programByAgent(1, rig.blockAddress(1), data),
                  programming_error(rig.blockAddress(1)));
        rig.target.flash.reset();
        // And when the buffer ends at the very read that asked for its status.
        rig.service.offer("target_run", [&rig](const Value& in) {
            run_cpu(rig.target, in["agent"]["start_addr"].address(), rig.instruction_limit);
            return Fields();
        });
        rig.target.flash.stickBit(rig.bank.block(2).offset + step, 0, true);
        EXPECT_EQ(rig.programByAgent(2, rig.blockAddress(2), data),
                  programming_error(rig.blockAddress(2)));
    });
}

TEST_P(EachAgent, StopsEvenWhenItsBufferEndLiesInsideAStep) {
    onEachBoard([](Rig& rig, uint32_t step) {
        const uint64_t end = rig.bufferAddress() + 2 * step;
        rig.service.offer("target_regwrite", [&](const Value& in) {
            const uint64_t value = in["data"].lnum();
            rig.target.setReg(in["regname"].str(), value == end && step > 1 ? end - 1 : value);
            return Fields();
        });
        rig.expectPrograms(1, 0, random_bytes(2 * step));
    });
}

INSTANTIATE_TEST_SUITE_P(CopyToFlash, EachAgent, testing::ValuesIn(kChoices), [](const auto& p) {
    const uint32_t traits = p.param.traits;
    return std::string(traits & kAmd   ? "Amd"
                       : traits & kScs ? "Scs"
                                       : "M5m") +
           p.param.cpu.name + std::to_string(p.index);
});

TEST(CopyToFlash, RefusesWhatNoAgentServes) {
    const Choice unserved[] = {
        {kMips, {64}, kAmd},
        {kMips, {8, 16, 32}, kAmd | kBypass | kDummyReads},
        {kMips, {16}, kAmd | kBuffer | kNoDataPolling},
        {kPpc, {8, 16, 64}, kAmd | kBypass | kDummyReads},
        {kPpcFpu, {32, 64}, kAmd | kDummyReads},
        {kColdFire, {16}, kAmd | kDummyReads},
        {kArm, {8, 32}, kAmd | kBuffer | kStatusAfterBuffer | kNoDataPolling},
        {kArm, {32}, kAmd | kBypass | kDummyReads},
        {kBlackfin, {8, 32}, kAmd | kBypass},
        {kBlackfin, {16}, kAmd | kBuffer},
        {kSuperH, {8, 16}, kAmd | kBypass},
        {kSuperH, {32}, kAmd | kBuffer},
        {kPpcVle, {16}, kAmd},
        {kA64, {16}, kAmd},
        {kUnknownCpu, {16}, kAmd},
        {kMipsVariant, {16}, kScs},
        {kPpc, {64}, kScs | kBuffer | kStatusAfterBuffer},
        {kPpcFpu, {64}, kScs | kBuffer},
        {kColdFire, {8}, kScs},
        {kBlackfin, {8, 32}, kScs},
        {kSuperH, {16}, kScs},
        {kSuperH, {8, 32}, kM5m},
        {kArm, {16}, kM5m},
    };
    for (const Choice& choice : unserved) {
        for (const uint32_t bus : choice.buses) {
            SCOPED_TRACE(choice.cpu.name +
                         (" " + std::to_string(bus) + " " + hex(choice.traits, 3)));
            Rig rig(choice.cpu, bus, choice.traits);
            rig.target.flash.tracing = true;
            EXPECT_EQ(rig.programByAgent(1, rig.blockAddress(1), Bytes(256)), kNoAgent);
            EXPECT_TRUE(rig.target.flash.trace.empty());
            EXPECT_EQ(rig.driverValid(), (Validity{false, kNoAgent.text}));
            rig.reported_ram_bytes = 0;
            EXPECT_EQ(rig.driverValid(), (Validity{true, ""}));
        }
    }
}

// A bus of three chips is no bus that an agent is written for, whatever the agents of the
// widths on either side would do.
TEST(CopyToFlash, RefusesABusOfThreeChips) {
    const Choice served[] = {
        {kArm, {32}, kAmd | kBuffer},
        {kMips, {32}, kAmd | kBypass},
        {kPpc, {32}, kScs | kBuffer},
        {kArm, {32}, kScs},
        {kSuperH, {16}, kM5m},
        {kPpcFpu, {64}, kAmd},
        {kPpcFpu, {64}, kScs | kBuffer | kStatusAfterBuffer},
    };
    for (const Choice& choice : served) {
        const uint32_t bus = choice.buses.front();
        for (const uint32_t chip_bits : {8u, 16u}) {
            SCOPED_TRACE(choice.cpu.name +
                         (" " + std::to_string(bus) + " " + hex(choice.traits, 3) + " " +
                          std::to_string(chip_bits)));
            Rig rig(choice.cpu, bus, choice.traits);
            ASSERT_EQ(rig.driverValid(), (Validity{true, ""}));
            rig.bank.chip_bits = chip_bits;
            rig.bank.device_bits = 3 * chip_bits;
            rig.target.flash.tracing = true;
            EXPECT_EQ(rig.driverValid(), (Validity{false, kNoAgent.text}));
            const std::string unsupported = "Flash bank not detected or unsupported (" +
                                            std::to_string(3 * chip_bits) + "-bit bus, " +
                                            std::to_string(chip_bits) + "-bit chips)";
            const Error refused = rig.programByAgent(1, rig.blockAddress(1), Bytes(256));
            EXPECT_EQ(refused.id, -1);
            EXPECT_THAT(refused.text, testing::AnyOf(kNoAgent.text, unsupported));
            EXPECT_TRUE(rig.target.flash.trace.empty());
        }
    }
}

// One bank of each command set that runs in every build.
const Choice kInterpreted[] = {
    {kSuperH, {16}, kAmd | kBuffer}, {kBlackfin, {16}, kScs}, {kSuperH, {16}, kM5m}};

TEST(CopyToFlash, RunsNoAgentOnAnEmptyReversedOrMisalignedRange) {
    for (const Choice& choice : kInterpreted) {
        Rig rig(choice.cpu, 16, choice.traits);
        rig.target.flash.tracing = true;
        const uint64_t buffer = rig.bufferAddress();
        const uint64_t flash = rig.blockAddress(1);
        EXPECT_EQ(rig.copyToFlash(1, buffer, buffer, flash), Error{});
        EXPECT_THAT(rig.copyToFlash(1, buffer + 64, buffer, flash).text, HasSubstr("buffer range"));
        EXPECT_THAT(rig.copyToFlash(1, buffer, buffer + 64, flash + 1).text, HasSubstr("aligned"));
        EXPECT_TRUE(rig.target.flash.trace.empty());

        const Bytes data = random_bytes(64);
        rig.target.loadRam(buffer + 1, data);
        EXPECT_EQ(rig.copyToFlash(1, buffer + 1, buffer + 65, flash), Error{});
        EXPECT_EQ(rig.target.flash.contents(rig.bank.block(1).offset, 64), data);
        EXPECT_EQ(rig.runs(), 0u);

        rig.service.offer("target_readarray8",
                          [](const Value&) { return Fields().counted("data", Bytes(10)); });
        EXPECT_EQ(rig.copyToFlash(1, buffer + 1, buffer + 65, flash + 64),
                  (Error{-1, "Unable to read the buffer at 0x20001001"}));
    }
}

TEST(CopyToFlash, WritesNothingWhenTheHostHasNoPlaceForTheAgent) {
    for (const Choice& choice : {kInterpreted[1], kInterpreted[2]}) {
        Rig rig(choice.cpu, 16, choice.traits);
        if (choice.traits & kScs) rig.target.flash.setLock(1, Lock::Dynamic);
        const Bytes data = random_bytes(70);
        rig.target.loadRam(rig.bufferAddress(), data);
        const Bytes ram = rig.target.ram;
        rig.agent_address = UINT64_MAX;
        rig.target.flash.tracing = true;
        rig.calls.clear();
        // Misaligned at both ends, so that there are bytes to program without the agent.
        EXPECT_EQ(rig.copyToFlash(1, rig.bufferAddress(), rig.bufferAddress() + 69,
                                  rig.blockAddress(1) + 2),
                  (Error{-1, "The target has no address for the programming agent"}));
        EXPECT_TRUE(rig.target.flash.trace.empty());
        EXPECT_TRUE(rig.target.ram == ram);
        for (const HostCall& call : rig.calls) EXPECT_FALSE(call.name.starts_with("target_write"));
    }
}

// On a target without a processor, what a copy reports first: the block's address, then the
// agent, then the range. The agent of m5m banks is chosen before their block is looked up.
TEST(CopyToFlash, ReportsWhatItMissesInItsOrder) {
    const Error no_address{-1, "Block 99 has no address"};
    const Error no_agent_address{-1, "The target has no address for the programming agent"};
    const struct {
        const char* name;
        uint32_t traits;
        int32_t block;
        Error expected;
    } cases[] = {
        {"AmdNoBlock", kAmd, 99, no_address},
        {"ScsNoBlock", kScs, 99, no_address},
        {"M5mNoBlock", kM5m, 99, kNoAgent},
        {"AmdOutsideTheBlock", kAmd, 1, no_agent_address},
        {"ScsOutsideTheBlock", kScs, 1, kNoAgent},
        {"M5mOutsideTheBlock", kM5m, 1, kNoAgent},
    };
    for (const auto& [name, traits, block, expected] : cases) {
        SCOPED_TRACE(name);
        Rig rig(kUnknownCpu, 16, traits);
        const uint64_t buffer = rig.bufferAddress();
        rig.agent_address = UINT64_MAX;
        rig.reported_ram_bytes = 0;
        if (block == 99) {
            // As the host guide asks of a host for a block that the bank lacks.
            rig.service.offer("f2_block_address",
                              [](const Value&) { return Fields().address("address", UINT64_MAX); });
        }
        rig.target.flash.tracing = true;
        // Past the end of the flash, and so of every block.
        const uint64_t flash_end = rig.blockAddress(0) + rig.target.flash.size();
        EXPECT_EQ(rig.copyToFlash(block, buffer, buffer + 64, flash_end), expected);
        EXPECT_TRUE(rig.target.flash.trace.empty());
    }
}

TEST(CopyToFlash, RunsNoAgentOnABlockThatStaysLocked) {
    for (const uint32_t traits : {kAmd | kBypass, +kScs}) {
        Rig rig(kBlackfin, 16, traits);
        rig.target.flash.setLock(2, Lock::Dynamic);
        rig.unlock_enabled = false;
        EXPECT_EQ(rig.programByAgent(2, rig.blockAddress(2), Bytes(64)),
                  (Error{2, "Block 2 locked"}));
        EXPECT_EQ(rig.runs(), 0u);
    }
}

TEST(CopyToFlash, ReportsABusErrorAsAHardwareException) {
    for (const Cpu& cpu : {kMips, kPpc, kColdFire, kArm, kBlackfin}) {
        if (!can_run(cpu.isa)) continue;
        Rig rig(cpu, 16, kScs);
        EXPECT_EQ(rig.copyToFlash(1, 0x3000'0000, 0x3000'0010, rig.blockAddress(1)),
                  (Error{-1, "The target agent encountered a hardware exception"}))
            << cpu.name;
    }
}

TEST(CopyToFlash, ResetsAnAbortedWriteBuffer) {
    Rig rig(kSuperH, 16, kAmd | kBuffer);
    rig.bank.arch_info[offsetof(arch_info, buf_size) / 4] = 2 * kChipBufferBytes;
    rig.instruction_limit = 5000;
    EXPECT_EQ(rig.programByAgent(1, rig.blockAddress(1), random_bytes(256)),
              stalled_at(rig.blockAddress(1)));
    EXPECT_TRUE(rig.target.flash.readsArray());
}

TEST(CopyToFlash, EndsWhenTheDataBlockCannotBeWritten) {
    Rig rig(kPpc, 64, kAmd);
    const Error refused{7, "RAM is read-only"};
    rig.fault = [&](const HostCall& call) {
        const bool to_ram = call.name == "target_write" &&
                            call.fields["address"].address() >= rig.target.setup.ram_base;
        return to_ram ? refused : Error{};
    };
    EXPECT_EQ(rig.programByAgent(1, rig.blockAddress(1), Bytes(64)), refused);
    // The refused write was the last thing done: no agent loaded, no breakpoint set.
    ASSERT_FALSE(rig.calls.empty());
    EXPECT_EQ(rig.calls.back().name, "target_write");
    EXPECT_GE(rig.calls.back().fields["address"].address(), rig.target.setup.ram_base);
}

TEST(CopyToFlash, SomeBufferAgentsIgnoreTheirFirstPollsAndTwoNameTheirWaitCycle) {
    SKIP_UNLESS_RUNS(kPpc);
    const struct {
        Cpu cpu;
        uint32_t bus, traits;
        ptrdiff_t reads;
        bool wait_cycle;
    } cases[] = {{kPpc, 16, kBuffer, 33, true},       {kPpc, 32, kBuffer, 1, false},
                 {kPpc, 64, kBypass, 2, true},        {kArm, 16, kBuffer, 33, false},
                 {kColdFire, 16, kBuffer, 33, false}, {kMips, 16, kBuffer, 1, false}};
    for (const auto& [cpu, bus, traits, reads, wait_cycle] : cases) {
        SCOPED_TRACE(cpu.name + std::to_string(bus));
        BoardSetup setup = target_for(cpu, bus, kAmd | traits, true);
        setup.bank.chip.program_reads = 0;
        Rig rig(setup, kAmd | traits);
        rig.traceAgents();
        rig.expectPrograms(1, 0, random_bytes(traits == kBuffer ? kChipBufferBytes * bus / 16 : 8));
        const auto& trace = rig.target.flash.trace;
        EXPECT_EQ(std::count_if(trace.begin(), trace.end(), [](auto& a) { return !a.write; }),
                  reads);

        // Such a wait is where a stalled agent is found.
        rig.target.flash.hangProgrammingAt(rig.bank.block(2).offset);
        rig.instruction_limit = 1000;
        EXPECT_TRUE(rig.programByAgent(2, rig.blockAddress(2), random_bytes(64)));
        const Value agent = std::find_if(rig.calls.rbegin(), rig.calls.rend(), [](auto& call) {
                                return call.name == "target_run";
                            })->fields["agent"];
        const uint64_t begin = rig.agent_address + agent["wait_cycle_begin_off"].num();
        EXPECT_EQ(*rig.target.reg("pc") - begin < agent["wait_cycle_size"].num(), wait_cycle);
        EXPECT_EQ(agent["safe_begin"].address(), rig.agent_address);
        EXPECT_EQ(agent["safe_length"].num(), agent["agent_size"].num());
    }
}

// The agent leaves its last buffer to the driver, which waits for it as long as for a buffer it
// programs itself. The clock counts whole seconds, so the wait starts on one of its ticks.
TEST(CopyToFlash, GivesUpOnALastBufferThatTakesMoreThanTwoSeconds) {
    SKIP_UNLESS_RUNS(kPpc);
    Rig rig(kPpc, 16, kScs | kBuffer);
    rig.recording = rig.target.flash.tracing = false;
    rig.target.flash.hangProgrammingAt(rig.bank.block(1).offset + 2 * kChipBufferBytes - 1);
    const std::time_t now = std::time(nullptr);
    while (std::time(nullptr) == now) {
    }
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(rig.programByAgent(1, rig.blockAddress(1), random_bytes(2 * kChipBufferBytes)),
              programming_error(rig.blockAddress(1)));
    const double taken =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GT(taken, 1.5);
    EXPECT_LT(taken, 2.5);
}

// The count word of such a buffer reaches into each chip's upper data lines.
TEST(CopyToFlash, FillsAWriteBufferOfMoreThan256Words) {
    SKIP_UNLESS_RUNS(kArm);
    BoardSetup setup = target_for(kArm, 16, kAmd | kBuffer, false);
    setup.bank.chip.buffer_bytes = 1024;
    Rig rig(setup, kAmd | kBuffer);
    rig.traceAgents();
    rig.expectPrograms(1, 0, random_bytes(2048));
    std::vector<uint64_t> commands;
    for (const Bank::Access& access : rig.target.flash.trace) {
        if (access.write && access.offset == rig.bank.block(1).offset) {
            commands.push_back(access.value);
        }
    }
    EXPECT_THAT(commands, testing::ElementsAre(0x25, 0x1FF, testing::_, 0x29));
}

TEST(CopyToFlash, TakesAsManyHostCallsForABlockAsForOneBuffer) {
    Rig rig(kSuperH, 16, kAmd | kBuffer);
    const auto calls_for = [&](int32_t block, size_t size) {
        rig.calls.clear();
        rig.expectPrograms(block, 0, random_bytes(size));
        return rig.callNames();
    };
    EXPECT_EQ(calls_for(1, kChipBufferBytes), calls_for(2, 8 * kKiB));
}

TEST(ScsUnlock, GoesThroughAnAgentOnPowerPcAndArm) {
    SKIP_UNLESS_RUNS(kArm);
    for (const Cpu& cpu : {kPpc, kArm, kMips}) {
        for (const uint32_t bus : {8, 16, 32, 64}) {
            for (const bool big_endian : {false, true}) {
                SCOPED_TRACE(cpu.name + std::to_string(bus) + (big_endian ? " big" : " little"));
                Rig rig(target_for(cpu, bus, kScs, big_endian), kScs);
                rig.target.flash.preload(0, Bytes(rig.target.flash.size()));
                rig.target.flash.setLock(2, Lock::Dynamic);
                rig.traceAgents();
                EXPECT_EQ(rig.erase(2), Error{});
                const BankRecord::Block block = rig.bank.block(2);
                EXPECT_EQ(rig.target.flash.contents(block.offset, block.size),
                          Bytes(block.size, 0xFF));
                const bool agent = cpu.isa != Isa::Mips && bus != 64;
                EXPECT_EQ(describe(rig, block.offset, block.offset, Bytes(16)),
                          agent ? "90 r 60 D0" : "");
                if (!agent) continue;
                // The lock status is the third word that the chips identify themselves with.
                const auto& trace = rig.target.flash.trace;
                const auto read = std::find_if(trace.begin(), trace.end(),
                                               [](const Bank::Access& a) { return !a.write; });
                ASSERT_NE(read, trace.end());
                EXPECT_EQ(read->offset, block.offset + 2 * rig.target.flash.busBytes());

                // An agent halted midway is reported at the block it was unlocking.
                rig.target.flash.setLock(2, Lock::Dynamic);
                rig.instruction_limit = 2;
                EXPECT_EQ(rig.startBlockErase(2), stalled_at(rig.blockAddress(2)));
            }
        }
    }
}

TEST(DriverValid, NeedsMoreThanAKilobyteOfRam) {
    for (const Choice& choice : kInterpreted) {
        Rig rig(choice.cpu, 16, choice.traits);
        rig.reported_ram_bytes = 1024;
        EXPECT_EQ(rig.driverValid(),
                  (Validity{false, "Insufficient RAM to run the programming agent"}));
        for (const uint32_t enough : {1025u, 0x8000'0000u}) {
            rig.reported_ram_bytes = enough;
            EXPECT_EQ(rig.driverValid(), (Validity{true, ""}));
        }
        EXPECT_TRUE(rig.target.breakpoints.empty());

        rig.failAccess(1);
        const Validity refused{false, "HWBPs required to run the programming agent"};
        EXPECT_EQ(rig.driverValid(), (choice.traits & kAmd ? refused : Validity{true, ""}));
    }
}

}  // namespace
}  // namespace test::agents
