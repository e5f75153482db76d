#include "services/flash/agents/catalogue.h"

#include <gtest/gtest.h>

#include <vector>

#include "services/flash/crc/crc32.h"

namespace {

void expect_words(const AgentImage& image, const std::vector<uint16_t>& expected) {
    const auto* words = static_cast<const uint16_t*>(image.words);
    EXPECT_EQ(std::vector(words, words + image.size / 2), expected);
}

// These two run on interpreters of our own, which could share a mistake with the encoders. The
// words are what GNU as 2.40 made of the text beside them (sh4-linux-gnu --isa=sh, and bfin-elf).
// clang-format off
TEST(AgentCatalogue, SuperHAgentsMatchAnAssembler) {
    expect_words(superh::kAmdBuffered16, {
        0x2251, 0x2471, 0x23A1,  // 1: mov.w r5,@r2; mov.w r7,@r4; mov.w r10,@r3
        0x23B1, 0xE000, 0x6685,  // mov.w r11,@r3; mov #0,r0; 2: mov.w @r8+,r6
        0x0365, 0x7002, 0x30D2,  // mov.w r6,@(r0,r3); add #2,r0; cmp/hs r13,r0
        0x8BFA, 0x23C1, 0x70FE,  // bf 2b; mov.w r12,@r3; add #-2,r0
        0x093D, 0x3960, 0x8BFC,  // 3: mov.w @(r0,r3),r9; cmp/eq r6,r9; bf 3b
        0x33DC, 0x6913, 0x3988,  // add r13,r3; mov r1,r9; sub r8,r9
        0x4915, 0x89EB, 0x0009,  // cmp/pl r9; bt 1b; nop
    });
    expect_words(superh::kAmdBypass32, {
        0x2252, 0x2472, 0x22B2,  // mov.l r5,@r2; mov.l r7,@r4; mov.l r11,@r2
        0x23A2, 0x6686, 0x2362,  // 1: mov.l r10,@r3; mov.l @r8+,r6; mov.l r6,@r3
        0x6932, 0x3960, 0x8BFC,  // 2: mov.l @r3,r9; cmp/eq r6,r9; bf 2b
        0x7304, 0x6913, 0x3988,  // add #4,r3; mov r1,r9; sub r8,r9
        0x4915, 0x89F4, 0x22C2,  // cmp/pl r9; bt 1b; mov.l r12,@r2
        0x22D2, 0x0009,          // mov.l r13,@r2; nop
    });
    expect_words(superh::kM5mWord16, {
        0x6655, 0x2101, 0x2161,  // 1: mov.w @r5+,r6; mov.w r0,@r1; mov.w r6,@r1
        0x6711, 0x2729, 0x3720,  // 2: mov.w @r1,r7; and r2,r7; cmp/eq r2,r7
        0x8BFB, 0x7102, 0x6783,  // bf 2b; add #2,r1; mov r8,r7
        0x3758, 0x4715, 0x89F3,  // sub r5,r7; cmp/pl r7; bt 1b
        0x0009,                  // nop
    });
}

TEST(AgentCatalogue, BlackfinAgentsMatchAnAssembler) {
    expect_words(blackfin::kAmdBypass16, {
        0x9700, 0x9709, 0x9702,  // W[P0] = R0; W[P1] = R1; W[P0] = R2
        0x3075, 0x6496, 0x3C0E,  // R6 = P5; R6 += 18; LT0 = R6
        0x6476, 0x3C16, 0x3C43,  // R6 += 14; LB0 = R6; LC0 = P3
        0x9703, 0x9416, 0x9726,  // W[P0] = R3; R6 = W[P2++] (Z); W[P4] = R6
        0x0024, 0x9527, 0x0837,  // SSYNC; poll: R7 = W[P4] (Z); CC = R7 == R6
        0x13FE, 0x6C14, 0x9704,  // IF !CC JUMP poll; P4 += 2; W[P0] = R4
        0x9705, 0x0000,          // W[P0] = R5; NOP
    });
    expect_words(blackfin::kScsWord16, {
        0x3075, 0x6466, 0x3C0E,  // R6 = P5; R6 += 12; LT0 = R6
        0x6476, 0x3C16, 0x3C43,  // R6 += 14; LB0 = R6; LC0 = P3
        0x9416, 0x9723, 0x9726,  // R6 = W[P2++] (Z); W[P4] = R3; W[P4] = R6
        0x0024, 0x9527, 0x0817,  // SSYNC; poll: R7 = W[P4] (Z); CC = R7 == R2
        0x13FE, 0x6C14, 0x0000,  // IF !CC JUMP poll; P4 += 2; NOP
    });
    expect_words(blackfin::kCrc.little_endian, {
        0x3045, 0x6460, 0x3C08,  // R0 = P5; R0 += 12; LT0 = R0
        0x6510, 0x3C10, 0x3C43,  // R0 += 34; LB0 = R0; LC0 = P3
        0x9400, 0x3008, 0x5859,  // R0 = W[P0++] (Z); R1 = R0; R1 = R1 ^ R3
        0x4349, 0x3211, 0x5E91,  // R1 = R1.B (Z); P2 = R1; P2 = P1 + (P2 << 2)
        0x9111, 0x4E43, 0x58CB,  // R1 = [P2]; R3 >>= 8; R3 = R3 ^ R1
        0x3008, 0x4E41, 0x5859,  // R1 = R0; R1 >>= 8; R1 = R1 ^ R3
        0x4349, 0x3211, 0x5E91,  // R1 = R1.B (Z); P2 = R1; P2 = P1 + (P2 << 2)
        0x9111, 0x4E43, 0x58CB,  // R1 = [P2]; R3 >>= 8; R3 = R3 ^ R1
        0x0000,                  // NOP
    });
}
// clang-format on

// The emulated MIPS core is a MIPS32 one, which waits for a loaded value; the first cores did not,
// and all run the instruction after a branch either way. So these rules are checked on the words.
TEST(AgentCatalogue, MipsAgentsMindTheirDelaySlots) {
    const auto field = [](uint32_t word, int shift) { return word >> shift & 0x1F; };
    const auto opcode = [](uint32_t word) { return word >> 26; };
    const auto is_load = [&](uint32_t word) {
        return opcode(word) >= 0x20 && opcode(word) <= 0x25;
    };
    const auto is_branch = [&](uint32_t word) {
        return (opcode(word) >= 0x01 && opcode(word) <= 0x07) ||
               (opcode(word) == 0 && (word & 0x3E) == 0x08);
    };
    // Every register that an instruction of the agents reads: rs always, rt unless it is written.
    const auto reads = [&](uint32_t word, uint32_t reg) {
        const bool writes_rt = is_load(word) || (opcode(word) >= 0x08 && opcode(word) <= 0x0F);
        return reg != 0 && (field(word, 21) == reg || (!writes_rt && field(word, 16) == reg));
    };

    std::vector<AgentImage> images = {mips::kAmdBuffered16,     mips::kScsBuffered8,
                                      mips::kScsBuffered16,     mips::kScsPrelude32,
                                      mips::kCrc.little_endian, mips::kCrc.big_endian};
    AgentBuildBuffer buffers[6]{};
    int used = 0;
    for (AgentBuilder* builder : {amd_build_mips_agent, scs_build_mips_agent}) {
        for (const uint8_t bus : {8, 16, 32}) builder(images.emplace_back(), buffers[used++], bus);
    }
    for (const AgentImage& image : images) {
        ASSERT_NE(image.words, nullptr);
        const auto* words = static_cast<const uint32_t*>(image.words);
        const size_t count = image.size / 4;
        ASSERT_GE(count, 2u);
        EXPECT_EQ(words[count - 1], 0u) << "it ends on a no-operation";
        for (size_t i = 0; i < count; ++i) {
            // Nothing of MIPS II or later: no branch-likely, SPECIAL2, ll/sc or conditional moves.
            const uint32_t op = opcode(words[i]);
            EXPECT_TRUE(op < 0x14 || (op >= 0x20 && op <= 0x2E)) << i << " of " << image.size;
            EXPECT_FALSE(op == 0 && (words[i] & 0x3E) == 0x0A) << i << " of " << image.size;
        }
        for (size_t i = 0; i + 1 < count; ++i) {
            if (is_load(words[i])) {
                EXPECT_FALSE(reads(words[i + 1], field(words[i], 16))) << i << " of " << image.size;
            }
            if (is_branch(words[i])) {
                EXPECT_FALSE(is_branch(words[i + 1]) || i + 2 == count)
                    << i << " of " << image.size;
            }
        }
    }
}

TEST(AgentCatalogue, BuildersNeedABufferOfTheAgentsSize) {
    for (AgentBuilder* builder : {amd_build_ppc_agent, scs_build_thumb_buffered_agent}) {
        AgentBuildBuffer buffer{};
        AgentImage full;
        builder(full, buffer, 16);

        AgentImage image;
        builder(image, std::span(buffer).first(full.size - 1), 16);
        EXPECT_EQ(image.words, nullptr);
        EXPECT_EQ(image.size, 0u);
        builder(image, std::span(buffer).first(full.size), 16);
        EXPECT_EQ(image.words, buffer.data());
    }
}

TEST(AgentCatalogue, SelfChecksPass) {
    for (const auto check :
         {amd_test_ppc_agents, amd_test_thumb_agent, amd_test_cf_agents, scs_test_ppc_agent,
          scs_test_thumb_agents, scs_test_mips_agent, crc32_selftest}) {
        EXPECT_TRUE(check());
    }
}

TEST(Crc32, OfAFillDependsOnBothCountAndByte) {
    EXPECT_EQ(crc32_of_fill(-1, 0xFF), 0u);
    EXPECT_EQ(crc32_of_fill(32, 0xFF), 0xFF6CAB0Bu);
    EXPECT_EQ(crc32_of_fill(32, 0x00), 0x190A55ADu);
    EXPECT_EQ(crc32_of_fill(4, 0x00), 0x2144DF1Cu);
}

}  // namespace
