// The two processors of our own are only a proof of the agents if they refuse what they do not
// know: an agent that used such an instruction would pass here and crash on the user's board.
#include <gtest/gtest.h>

#include <vector>

#include "support/cpus/cpu.h"

namespace test {
namespace {

struct Program {
    const char* text;
    std::vector<uint16_t> words;  // the last one is where the run should stop
};

// Runs the words from the start of RAM with a breakpoint on the last, and gives where it ended.
// The words are what GNU as 2.40 made of the texts beside them.
uint64_t run(Isa isa, const std::vector<uint16_t>& words) {
    Target target({.isa = isa, .ram_bytes = 1024});
    const uint64_t start = target.setup.ram_base;
    for (size_t i = 0; i < words.size(); ++i) target.write(start + 2 * i, 2, words[i]);
    target.breakpoints[1] = start + 2 * (words.size() - 1);
    target.setReg("r1", start + 512);
    target.setReg("p0", start + 512);
    run_cpu(target, start, 100);
    return *target.reg("pc");
}

TEST(Interpreters, StopAtAnInstructionOutsideTheirSet) {
    const struct {
        Isa isa;
        Program known, unknown;
    } cases[] = {
        {Isa::SuperH, {"mov.w r0,@r1; nop", {0x2101, 0x0009}}, {"mov.b r0,@r1", {0x2100, 0x0009}}},
        {Isa::SuperH, {"add #1,r0; nop", {0x7001, 0x0009}}, {"rts", {0x000B, 0x0009}}},
        {Isa::SuperH,
         {"bf 0f; nop; 0: nop", {0x8B00, 0x0009, 0x0009}},
         {"bf/s 0f; nop; 0: nop", {0x8F00, 0x0009, 0x0009}}},
        {Isa::SuperH, {"cmp/pl r0; nop", {0x4015, 0x0009}}, {"cmp/pz r0", {0x4011, 0x0009}}},
        {Isa::Blackfin, {"W[P0] = R0; NOP", {0x9700, 0x0000}}, {"B[P0] = R0", {0x9B00, 0x0000}}},
        {Isa::Blackfin, {"R0 = R1; NOP", {0x3001, 0x0000}}, {"RTS", {0x0010, 0x0000}}},
        {Isa::Blackfin, {"R0 >>= 8; NOP", {0x4E40, 0x0000}}, {"R0 <<= 8", {0x4F40, 0x0000}}},
        {Isa::Blackfin, {"P0 += 2; NOP", {0x6C10, 0x0000}}, {"SP += 2", {0x6C16, 0x0000}}},
    };
    for (const auto& [isa, known, unknown] : cases) {
        const uint64_t ram_base = BoardSetup().ram_base;
        EXPECT_EQ(run(isa, known.words), ram_base + 2 * (known.words.size() - 1)) << known.text;
        EXPECT_EQ(run(isa, unknown.words), kExceptionVector) << unknown.text;
    }
}

}  // namespace
}  // namespace test
