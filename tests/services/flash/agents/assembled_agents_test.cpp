// The agents' words against what an assembler makes of the text beside them. A run on an emulated
// processor shows that an agent works there; only this shows that each word is the instruction
// that was meant, with nothing that a stricter core of the family would refuse. The words are what
// GNU as 2.40 made of the texts, for the targets named above each test; the test needs no
// assembler.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "services/flash/agents/catalogue.h"

namespace {

std::vector<uint32_t> words_of(const AgentImage& image) {
    if (image.words == nullptr) return {};
    if (image.instruction_bits == 32) {
        const auto* words = static_cast<const uint32_t*>(image.words);
        return {words, words + image.size / 4};
    }
    const auto* words = static_cast<const uint16_t*>(image.words);
    return {words, words + image.size / 2};
}

std::vector<uint32_t> built(AgentBuilder* builder, uint8_t bus_bits) {
    AgentBuildBuffer buffer{};
    AgentImage image;
    builder(image, buffer, bus_bits);
    return words_of(image);
}

void expect_words(const std::vector<uint32_t>& words, const std::vector<uint32_t>& expected) {
    EXPECT_EQ(words, expected);
}

// clang-format off
// mips-linux-gnu, -mips1 with .set noreorder
TEST(AssembledAgents, MipsAgentsMatchAnAssembler) {
    expect_words(words_of(mips::kAmdBuffered16), {
        0xA4450000, 0xA4870000,   // L0: sh $5,0($2); sh $7,0($4)
        0xA46A0000, 0xA46B0000,   // sh $10,0($3); sh $11,0($3)
        0x00607825, 0x03003025,   // or $15,$3,$0; or $6,$24,$0
        0x950D0000, 0x25080002,   // L18: lhu $13,0($8); addiu $8,$8,2
        0xA5ED0000, 0x24C6FFFE,   // sh $13,0($15); addiu $6,$6,-2
        0x1CC0FFFB, 0x25EF0002,   // bgtz $6,L18; addiu $15,$15,2
        0xA46C0000, 0x95EEFFFE,   // sh $12,0($3); L34: lhu $14,-2($15)
        0x00000000, 0x15CDFFFD,   // nop; bne $14,$13,L34
        0x00000000, 0x00283023,   // nop; subu $6,$1,$8
        0x1CC0FFED, 0x01E01825,   // bgtz $6,L0; or $3,$15,$0
        0x00000000,               // nop
    });
    expect_words(words_of(mips::kScsBuffered8), {
        0xA0620000, 0x906E0000,   // L0: sb $2,0($3); lbu $14,0($3)
        0x00000000, 0x01C47024,   // nop; and $14,$14,$4
        0x15C4FFFB, 0x00000000,   // bne $14,$4,L0; nop
        0xA0650000, 0x00607825,   // sb $5,0($3); or $15,$3,$0
        0x25460001, 0x910D0000,   // addiu $6,$10,1; L24: lbu $13,0($8)
        0x25080001, 0xA1ED0000,   // addiu $8,$8,1; sb $13,0($15)
        0x24C6FFFF, 0x1CC0FFFB,   // addiu $6,$6,-1; bgtz $6,L24
        0x25EF0001, 0xA0670000,   // addiu $15,$15,1; sb $7,0($3)
        0x00283023, 0x1CC0FFEE,   // subu $6,$1,$8; bgtz $6,L0
        0x01E01825, 0x00000000,   // or $3,$15,$0; nop
    });
    expect_words(words_of(mips::kScsBuffered16), {
        0xA4620000, 0x946E0000,   // L0: sh $2,0($3); lhu $14,0($3)
        0x00000000, 0x01C47024,   // nop; and $14,$14,$4
        0x15C4FFFB, 0x00000000,   // bne $14,$4,L0; nop
        0xA4650000, 0x00607825,   // sh $5,0($3); or $15,$3,$0
        0x25460002, 0x950D0000,   // addiu $6,$10,2; L24: lhu $13,0($8)
        0x25080002, 0xA5ED0000,   // addiu $8,$8,2; sh $13,0($15)
        0x24C6FFFE, 0x1CC0FFFB,   // addiu $6,$6,-2; bgtz $6,L24
        0x25EF0002, 0xA4670000,   // addiu $15,$15,2; sh $7,0($3)
        0x00283023, 0x1CC0FFEE,   // subu $6,$1,$8; bgtz $6,L0
        0x01E01825, 0x00000000,   // or $3,$15,$0; nop
    });
    expect_words(words_of(mips::kScsPrelude32), {
        0xAC6B0000, 0xAC6C0000,   // L0: sw $11,0($3); sw $12,0($3)
        0xAC620000, 0x8C6E0000,   // L8: sw $2,0($3); lw $14,0($3)
        0x00000000, 0x01C47024,   // nop; and $14,$14,$4
        0x15C4FFFB, 0x00000000,   // bne $14,$4,L8; nop
        0xAC650000, 0x00607825,   // sw $5,0($3); or $15,$3,$0
        0x25460004, 0x8D0D0000,   // addiu $6,$10,4; L2c: lw $13,0($8)
        0x25080004, 0xADED0000,   // addiu $8,$8,4; sw $13,0($15)
        0x24C6FFFC, 0x1CC0FFFB,   // addiu $6,$6,-4; bgtz $6,L2c
        0x25EF0004, 0xAC670000,   // addiu $15,$15,4; sw $7,0($3)
        0x00283023, 0x1CC0FFEE,   // subu $6,$1,$8; bgtz $6,L8
        0x01E01825, 0x00000000,   // or $3,$15,$0; nop
    });
    expect_words(words_of(mips::kCrc.little_endian), {
        0x00031800, 0x8C860000,   // sll $3,$3,0x0; L4: lw $6,0($4)
        0x00A44023, 0x00063802,   // subu $8,$5,$4; srl $7,$6,0x0
        0x00E33826, 0x30E700FF,   // xor $7,$7,$3; andi $7,$7,0xff
        0x00073880, 0x00E13821,   // sll $7,$7,0x2; addu $7,$7,$1
        0x8CE70000, 0x00031A02,   // lw $7,0($7); srl $3,$3,0x8
        0x00671826, 0x00063A02,   // xor $3,$3,$7; srl $7,$6,0x8
        0x00E33826, 0x30E700FF,   // xor $7,$7,$3; andi $7,$7,0xff
        0x00073880, 0x00E13821,   // sll $7,$7,0x2; addu $7,$7,$1
        0x8CE70000, 0x00031A02,   // lw $7,0($7); srl $3,$3,0x8
        0x00671826, 0x00063C02,   // xor $3,$3,$7; srl $7,$6,0x10
        0x00E33826, 0x30E700FF,   // xor $7,$7,$3; andi $7,$7,0xff
        0x00073880, 0x00E13821,   // sll $7,$7,0x2; addu $7,$7,$1
        0x8CE70000, 0x00031A02,   // lw $7,0($7); srl $3,$3,0x8
        0x00671826, 0x00063E02,   // xor $3,$3,$7; srl $7,$6,0x18
        0x00E33826, 0x30E700FF,   // xor $7,$7,$3; andi $7,$7,0xff
        0x00073880, 0x00E13821,   // sll $7,$7,0x2; addu $7,$7,$1
        0x8CE70000, 0x00031A02,   // lw $7,0($7); srl $3,$3,0x8
        0x00671826, 0x1D00FFDD,   // xor $3,$3,$7; bgtz $8,L4
        0x24840004, 0x00000000,   // addiu $4,$4,4; nop
    });
    expect_words(words_of(mips::kCrc.big_endian), {
        0x00031800, 0x8C860000,   // sll $3,$3,0x0; L4: lw $6,0($4)
        0x00A44023, 0x00063E02,   // subu $8,$5,$4; srl $7,$6,0x18
        0x00E33826, 0x30E700FF,   // xor $7,$7,$3; andi $7,$7,0xff
        0x00073880, 0x00E13821,   // sll $7,$7,0x2; addu $7,$7,$1
        0x8CE70000, 0x00031A02,   // lw $7,0($7); srl $3,$3,0x8
        0x00671826, 0x00063C02,   // xor $3,$3,$7; srl $7,$6,0x10
        0x00E33826, 0x30E700FF,   // xor $7,$7,$3; andi $7,$7,0xff
        0x00073880, 0x00E13821,   // sll $7,$7,0x2; addu $7,$7,$1
        0x8CE70000, 0x00031A02,   // lw $7,0($7); srl $3,$3,0x8
        0x00671826, 0x00063A02,   // xor $3,$3,$7; srl $7,$6,0x8
        0x00E33826, 0x30E700FF,   // xor $7,$7,$3; andi $7,$7,0xff
        0x00073880, 0x00E13821,   // sll $7,$7,0x2; addu $7,$7,$1
        0x8CE70000, 0x00031A02,   // lw $7,0($7); srl $3,$3,0x8
        0x00671826, 0x00063802,   // xor $3,$3,$7; srl $7,$6,0x0
        0x00E33826, 0x30E700FF,   // xor $7,$7,$3; andi $7,$7,0xff
        0x00073880, 0x00E13821,   // sll $7,$7,0x2; addu $7,$7,$1
        0x8CE70000, 0x00031A02,   // lw $7,0($7); srl $3,$3,0x8
        0x00671826, 0x1D00FFDD,   // xor $3,$3,$7; bgtz $8,L4
        0x24840004, 0x00000000,   // addiu $4,$4,4; nop
    });
    expect_words(built(amd_build_mips_agent, 8), {
        0x910D0000, 0xA0450000,   // L0: lbu $13,0($8); sb $5,0($2)
        0xA0870000, 0xA04A0000,   // sb $7,0($4); sb $10,0($2)
        0xA06D0000, 0x906E0000,   // sb $13,0($3); L14: lbu $14,0($3)
        0x00000000, 0x15CDFFFD,   // nop; bne $14,$13,L14
        0x00000000, 0x25080001,   // nop; addiu $8,$8,1
        0x00283023, 0x1CC0FFF4,   // subu $6,$1,$8; bgtz $6,L0
        0x24630001, 0x00000000,   // addiu $3,$3,1; nop
    });
    expect_words(built(amd_build_mips_agent, 16), {
        0x950D0000, 0xA4450000,   // L0: lhu $13,0($8); sh $5,0($2)
        0xA4870000, 0xA44A0000,   // sh $7,0($4); sh $10,0($2)
        0xA46D0000, 0x946E0000,   // sh $13,0($3); L14: lhu $14,0($3)
        0x00000000, 0x15CDFFFD,   // nop; bne $14,$13,L14
        0x00000000, 0x25080002,   // nop; addiu $8,$8,2
        0x00283023, 0x1CC0FFF4,   // subu $6,$1,$8; bgtz $6,L0
        0x24630002, 0x00000000,   // addiu $3,$3,2; nop
    });
    expect_words(built(amd_build_mips_agent, 32), {
        0x8D0D0000, 0xAC450000,   // L0: lw $13,0($8); sw $5,0($2)
        0xAC870000, 0xAC4A0000,   // sw $7,0($4); sw $10,0($2)
        0xAC6D0000, 0x8C6E0000,   // sw $13,0($3); L14: lw $14,0($3)
        0x00000000, 0x15CDFFFD,   // nop; bne $14,$13,L14
        0x00000000, 0x25080004,   // nop; addiu $8,$8,4
        0x00283023, 0x1CC0FFF4,   // subu $6,$1,$8; bgtz $6,L0
        0x24630004, 0x00000000,   // addiu $3,$3,4; nop
    });
    expect_words(built(scs_build_mips_agent, 8), {
        0x910D0000, 0xA0620000,   // L0: lbu $13,0($8); sb $2,0($3)
        0xA06D0000, 0x906E0000,   // sb $13,0($3); Lc: lbu $14,0($3)
        0x00000000, 0x01C47024,   // nop; and $14,$14,$4
        0x15C4FFFC, 0x00000000,   // bne $14,$4,Lc; nop
        0x25080001, 0x00283023,   // addiu $8,$8,1; subu $6,$1,$8
        0x1CC0FFF5, 0x24630001,   // bgtz $6,L0; addiu $3,$3,1
        0x00000000,               // nop
    });
    expect_words(built(scs_build_mips_agent, 16), {
        0x950D0000, 0xA4620000,   // L0: lhu $13,0($8); sh $2,0($3)
        0xA46D0000, 0x946E0000,   // sh $13,0($3); Lc: lhu $14,0($3)
        0x00000000, 0x01C47024,   // nop; and $14,$14,$4
        0x15C4FFFC, 0x00000000,   // bne $14,$4,Lc; nop
        0x25080002, 0x00283023,   // addiu $8,$8,2; subu $6,$1,$8
        0x1CC0FFF5, 0x24630002,   // bgtz $6,L0; addiu $3,$3,2
        0x00000000,               // nop
    });
    expect_words(built(scs_build_mips_agent, 32), {
        0x8D0D0000, 0xAC620000,   // L0: lw $13,0($8); sw $2,0($3)
        0xAC6D0000, 0x8C6E0000,   // sw $13,0($3); Lc: lw $14,0($3)
        0x00000000, 0x01C47024,   // nop; and $14,$14,$4
        0x15C4FFFC, 0x00000000,   // bne $14,$4,Lc; nop
        0x25080004, 0x00283023,   // addiu $8,$8,4; subu $6,$1,$8
        0x1CC0FFF5, 0x24630004,   // bgtz $6,L0; addiu $3,$3,4
        0x00000000,               // nop
    });
}

// powerpc-linux-gnu, -mppc
TEST(AssembledAgents, PowerPcAgentsMatchAnAssembler) {
    expect_words(words_of(ppc::kAmdBuffered16), {
        0xB0A20000, 0xB0E40000,   // L0: sth r5,0(r2); sth r7,0(r4)
        0xB1430000, 0xB1630000,   // sth r10,0(r3); sth r11,0(r3)
        0x3B800000, 0x7F28E22E,   // li r28,0; L14: lhzx r25,r8,r28
        0x7F23E32E, 0x3B9C0002,   // sthx r25,r3,r28; addi r28,r28,2
        0x7C1CC040, 0x4180FFF0,   // cmplw r28,r24; blt L14
        0xB1830000, 0x3B9CFFFE,   // sth r12,0(r3); addi r28,r28,-2
        0x38C00020, 0x7C0006AC,   // li r6,32; L34: eieio
        0x7F63E22E, 0x34C6FFFF,   // lhzx r27,r3,r28; addic. r6,r6,-1
        0x4082FFF4, 0x7C0006AC,   // bne L34; L44: eieio
        0x7F63E22E, 0x7C1BC840,   // lhzx r27,r3,r28; cmplw r27,r25
        0x4082FFF4, 0x7D08C214,   // bne L44; add r8,r8,r24
        0x7C63C214, 0x7CC80851,   // add r3,r3,r24; subf. r6,r8,r1
        0x4181FFA0, 0x60000000,   // bgt L0; nop
    });
    expect_words(words_of(ppc::kAmdBuffered32), {
        0x90A20000, 0x90E40000,   // L0: stw r5,0(r2); stw r7,0(r4)
        0x91430000, 0x91630000,   // stw r10,0(r3); stw r11,0(r3)
        0x3B800000, 0x7F28E02E,   // li r28,0; L14: lwzx r25,r8,r28
        0x7F23E12E, 0x3B9C0004,   // stwx r25,r3,r28; addi r28,r28,4
        0x7C1CC040, 0x4180FFF0,   // cmplw r28,r24; blt L14
        0x91830000, 0x3B9CFFFC,   // stw r12,0(r3); addi r28,r28,-4
        0x7C0006AC, 0x7F63E02E,   // L30: eieio; lwzx r27,r3,r28
        0x7C1BC840, 0x4082FFF4,   // cmplw r27,r25; bne L30
        0x7D08C214, 0x7C63C214,   // add r8,r8,r24; add r3,r3,r24
        0x7CC80851, 0x4181FFB4,   // subf. r6,r8,r1; bgt L0
        0x60000000,               // nop
    });
    expect_words(words_of(ppc::kAmdBypassDummyReads32), {
        0x90A20000, 0x90E40000,   // stw r5,0(r2); stw r7,0(r4)
        0x91620000, 0x91430000,   // stw r11,0(r2); Lc: stw r10,0(r3)
        0x83280000, 0x93230000,   // lwz r25,0(r8); stw r25,0(r3)
        0x7C0006AC, 0x83690000,   // L18: eieio; lwz r27,0(r9)
        0x83630000, 0x7C1BC840,   // lwz r27,0(r3); cmplw r27,r25
        0x4082FFF0, 0x39080004,   // bne L18; addi r8,r8,4
        0x38630004, 0x7CC80851,   // addi r3,r3,4; subf. r6,r8,r1
        0x4181FFD4, 0x91820000,   // bgt Lc; stw r12,0(r2)
        0x93020000, 0x60000000,   // stw r24,0(r2); nop
    });
    expect_words(words_of(ppc::kAmdBypass64), {
        0x90A20000, 0x90A20004,   // stw r5,0(r2); stw r5,4(r2)
        0x90E40000, 0x90E40004,   // stw r7,0(r4); stw r7,4(r4)
        0x91620000, 0x91620004,   // stw r11,0(r2); stw r11,4(r2)
        0x91430000, 0x91430004,   // L18: stw r10,0(r3); stw r10,4(r3)
        0x83280000, 0x83480004,   // lwz r25,0(r8); lwz r26,4(r8)
        0x93230000, 0x93430004,   // stw r25,0(r3); stw r26,4(r3)
        0x7C0006AC, 0x83630000,   // L30: eieio; lwz r27,0(r3)
        0x7C1BC840, 0x4082FFF4,   // cmplw r27,r25; bne L30
        0x83630004, 0x7C1BD040,   // lwz r27,4(r3); cmplw r27,r26
        0x4082FFE8, 0x39080008,   // bne L30; addi r8,r8,8
        0x38630008, 0x7CC80851,   // addi r3,r3,8; subf. r6,r8,r1
        0x4181FFC0, 0x91820000,   // bgt L18; stw r12,0(r2)
        0x91820004, 0x93020000,   // stw r12,4(r2); stw r24,0(r2)
        0x93020004, 0x60000000,   // stw r24,4(r2); nop
    });
    expect_words(words_of(ppc::kAmdBypassFpu64), {
        0xD8A20000, 0xD8E40000,   // stfd f5,0(r2); stfd f7,0(r4)
        0xD9620000, 0xD9430000,   // stfd f11,0(r2); Lc: stfd f10,0(r3)
        0xC8080000, 0xD8030000,   // lfd f0,0(r8); stfd f0,0(r3)
        0x83280000, 0x83480004,   // lwz r25,0(r8); lwz r26,4(r8)
        0x7C0006AC, 0x83630000,   // L20: eieio; lwz r27,0(r3)
        0x7C1BC840, 0x4082FFF4,   // cmplw r27,r25; bne L20
        0x83630004, 0x7C1BD040,   // lwz r27,4(r3); cmplw r27,r26
        0x4082FFE8, 0x39080008,   // bne L20; addi r8,r8,8
        0x38630008, 0x7CC80851,   // addi r3,r3,8; subf. r6,r8,r1
        0x4181FFC4, 0xD9820000,   // bgt Lc; stfd f12,0(r2)
        0xDB020000, 0x60000000,   // stfd f24,0(r2); nop
    });
    expect_words(words_of(ppc::kAmdBypassFpuDummyReads64), {
        0xD8A20000, 0xD8E40000,   // stfd f5,0(r2); stfd f7,0(r4)
        0xD9620000, 0xD9430000,   // stfd f11,0(r2); Lc: stfd f10,0(r3)
        0xC8080000, 0xD8030000,   // lfd f0,0(r8); stfd f0,0(r3)
        0x83280000, 0x83480004,   // lwz r25,0(r8); lwz r26,4(r8)
        0x7C0006AC, 0x83690000,   // L20: eieio; lwz r27,0(r9)
        0x83630000, 0x7C1BC840,   // lwz r27,0(r3); cmplw r27,r25
        0x4082FFF0, 0x83690000,   // bne L20; lwz r27,0(r9)
        0x83630004, 0x7C1BD040,   // lwz r27,4(r3); cmplw r27,r26
        0x4082FFE0, 0x39080008,   // bne L20; addi r8,r8,8
        0x38630008, 0x7CC80851,   // addi r3,r3,8; subf. r6,r8,r1
        0x4181FFBC, 0xD9820000,   // bgt Lc; stfd f12,0(r2)
        0xDB020000, 0x60000000,   // stfd f24,0(r2); nop
    });
    expect_words(words_of(ppc::kAmdWord64), {
        0xC8410008, 0xC8610010,   // lfd f2,8(r1); lfd f3,16(r1)
        0x9421FFC0, 0x91210008,   // stwu r1,-64(r1); stw r9,8(r1)
        0x9141000C, 0xC8210008,   // stw r10,12(r1); lfd f1,8(r1)
        0xD8260000, 0xD8470000,   // L18: stfd f1,0(r6); stfd f2,0(r7)
        0xD8660000, 0xC8040000,   // stfd f3,0(r6); lfd f0,0(r4)
        0xD8030000, 0x7C0006AC,   // stfd f0,0(r3); L2c: eieio
        0xC8030000, 0xD8010008,   // lfd f0,0(r3); stfd f0,8(r1)
        0x81610008, 0x81040000,   // lwz r11,8(r1); lwz r8,0(r4)
        0x7C0B4040, 0x4082FFE8,   // cmplw r11,r8; bne L2c
        0x8161000C, 0x81040004,   // lwz r11,12(r1); lwz r8,4(r4)
        0x7C0B4040, 0x4082FFD8,   // cmplw r11,r8; bne L2c
        0x38840008, 0x38630008,   // addi r4,r4,8; addi r3,r3,8
        0x7D842851, 0x4181FFB4,   // subf. r12,r4,r5; bgt L18
        0x38210040, 0x60000000,   // addi r1,r1,64; nop
    });
    expect_words(words_of(ppc::kScsBuffered8), {
        0x98430000, 0x7C0006AC,   // L0: stb r2,0(r3); eieio
        0x8B430000, 0x7F5A2038,   // lbz r26,0(r3); and r26,r26,r4
        0x7C1A2040, 0x4082FFEC,   // cmplw r26,r4; bne L0
        0x98A30000, 0x3B800000,   // stb r5,0(r3); li r28,0
        0x7F28E0AE, 0x7F23E1AE,   // L20: lbzx r25,r8,r28; stbx r25,r3,r28
        0x3B9C0001, 0x7C1C5040,   // addi r28,r28,1; cmplw r28,r10
        0x4081FFF0, 0x98E30000,   // ble L20; stb r7,0(r3)
        0x7D08E214, 0x7C63E214,   // add r8,r8,r28; add r3,r3,r28
        0x7CC80851, 0x4181FFBC,   // subf. r6,r8,r1; bgt L0
        0x60000000,               // nop
    });
    expect_words(words_of(ppc::kScsBuffered16), {
        0xB0430000, 0x7C0006AC,   // L0: sth r2,0(r3); eieio
        0xA3430000, 0x7F5A2038,   // lhz r26,0(r3); and r26,r26,r4
        0x7C1A2040, 0x4082FFEC,   // cmplw r26,r4; bne L0
        0xB0A30000, 0x3B800000,   // sth r5,0(r3); li r28,0
        0x7F28E22E, 0x7F23E32E,   // L20: lhzx r25,r8,r28; sthx r25,r3,r28
        0x3B9C0002, 0x7C1C5040,   // addi r28,r28,2; cmplw r28,r10
        0x4081FFF0, 0xB0E30000,   // ble L20; sth r7,0(r3)
        0x7D08E214, 0x7C63E214,   // add r8,r8,r28; add r3,r3,r28
        0x7CC80851, 0x4181FFBC,   // subf. r6,r8,r1; bgt L0
        0x60000000,               // nop
    });
    expect_words(words_of(ppc::kScsWaiting8), {
        0x98430000, 0x7C0006AC,   // L0: stb r2,0(r3); eieio
        0x8B430000, 0x7F5A2038,   // lbz r26,0(r3); and r26,r26,r4
        0x7C1A2040, 0x4082FFEC,   // cmplw r26,r4; bne L0
        0x98A30000, 0x3B800000,   // stb r5,0(r3); li r28,0
        0x7F28E0AE, 0x7F23E1AE,   // L20: lbzx r25,r8,r28; stbx r25,r3,r28
        0x3B9C0001, 0x7C1C5040,   // addi r28,r28,1; cmplw r28,r10
        0x4081FFF0, 0x98E30000,   // ble L20; stb r7,0(r3)
        0x7C0006AC, 0x8B430000,   // L38: eieio; lbz r26,0(r3)
        0x7F5A2038, 0x7C1A2040,   // and r26,r26,r4; cmplw r26,r4
        0x4082FFF0, 0x7D08E214,   // bne L38; add r8,r8,r28
        0x7C63E214, 0x7CC80851,   // add r3,r3,r28; subf. r6,r8,r1
        0x4181FFA8, 0x60000000,   // bgt L0; nop
    });
    expect_words(words_of(ppc::kScsWaiting16), {
        0xB0430000, 0x7C0006AC,   // L0: sth r2,0(r3); eieio
        0xA3430000, 0x7F5A2038,   // lhz r26,0(r3); and r26,r26,r4
        0x7C1A2040, 0x4082FFEC,   // cmplw r26,r4; bne L0
        0xB0A30000, 0x3B800000,   // sth r5,0(r3); li r28,0
        0x7F28E22E, 0x7F23E32E,   // L20: lhzx r25,r8,r28; sthx r25,r3,r28
        0x3B9C0002, 0x7C1C5040,   // addi r28,r28,2; cmplw r28,r10
        0x4081FFF0, 0xB0E30000,   // ble L20; sth r7,0(r3)
        0x7C0006AC, 0xA3430000,   // L38: eieio; lhz r26,0(r3)
        0x7F5A2038, 0x7C1A2040,   // and r26,r26,r4; cmplw r26,r4
        0x4082FFF0, 0x7D08E214,   // bne L38; add r8,r8,r28
        0x7C63E214, 0x7CC80851,   // add r3,r3,r28; subf. r6,r8,r1
        0x4181FFA8, 0x60000000,   // bgt L0; nop
    });
    expect_words(words_of(ppc::kScsWaiting32), {
        0x90430000, 0x7C0006AC,   // L0: stw r2,0(r3); eieio
        0x83430000, 0x7F5A2038,   // lwz r26,0(r3); and r26,r26,r4
        0x7C1A2040, 0x4082FFEC,   // cmplw r26,r4; bne L0
        0x90A30000, 0x3B800000,   // stw r5,0(r3); li r28,0
        0x7F28E02E, 0x7F23E12E,   // L20: lwzx r25,r8,r28; stwx r25,r3,r28
        0x3B9C0004, 0x7C1C5040,   // addi r28,r28,4; cmplw r28,r10
        0x4081FFF0, 0x90E30000,   // ble L20; stw r7,0(r3)
        0x7C0006AC, 0x83430000,   // L38: eieio; lwz r26,0(r3)
        0x7F5A2038, 0x7C1A2040,   // and r26,r26,r4; cmplw r26,r4
        0x4082FFF0, 0x7D08E214,   // bne L38; add r8,r8,r28
        0x7C63E214, 0x7CC80851,   // add r3,r3,r28; subf. r6,r8,r1
        0x4181FFA8, 0x60000000,   // bgt L0; nop
    });
    expect_words(words_of(ppc::kScsWaitingFpu64), {
        0xD8430000, 0x7C0006AC,   // L0: stfd f2,0(r3); eieio
        0x83430000, 0x83630004,   // lwz r26,0(r3); lwz r27,4(r3)
        0x7F5AD838, 0x7F5A2038,   // and r26,r26,r27; and r26,r26,r4
        0x7C1A2040, 0x4082FFE4,   // cmplw r26,r4; bne L0
        0xD8A30000, 0x3B800000,   // stfd f5,0(r3); li r28,0
        0x7C08E4AE, 0x7C03E5AE,   // L28: lfdx f0,r8,r28; stfdx f0,r3,r28
        0x3B9C0008, 0x7C1C5040,   // addi r28,r28,8; cmplw r28,r10
        0x4081FFF0, 0xD8E30000,   // ble L28; stfd f7,0(r3)
        0x7C0006AC, 0x83430000,   // L40: eieio; lwz r26,0(r3)
        0x83630004, 0x7F5AD838,   // lwz r27,4(r3); and r26,r26,r27
        0x7F5A2038, 0x7C1A2040,   // and r26,r26,r4; cmplw r26,r4
        0x4082FFE8, 0x7D08E214,   // bne L40; add r8,r8,r28
        0x7C63E214, 0x7CC80851,   // add r3,r3,r28; subf. r6,r8,r1
        0x4181FF98, 0x60000000,   // bgt L0; nop
    });
    expect_words(words_of(ppc::kCrc.little_endian), {
        0x80C40000, 0x54C7003E,   // L0: lwz r6,0(r4); rotlwi r7,r6,0
        0x7CE71A78, 0x54E715BA,   // xor r7,r7,r3; rlwinm r7,r7,2,22,29
        0x7CE1382E, 0x5463C23E,   // lwzx r7,r1,r7; srwi r3,r3,8
        0x7C633A78, 0x54C7C23E,   // xor r3,r3,r7; srwi r7,r6,8
        0x7CE71A78, 0x54E715BA,   // xor r7,r7,r3; rlwinm r7,r7,2,22,29
        0x7CE1382E, 0x5463C23E,   // lwzx r7,r1,r7; srwi r3,r3,8
        0x7C633A78, 0x54C7843E,   // xor r3,r3,r7; srwi r7,r6,16
        0x7CE71A78, 0x54E715BA,   // xor r7,r7,r3; rlwinm r7,r7,2,22,29
        0x7CE1382E, 0x5463C23E,   // lwzx r7,r1,r7; srwi r3,r3,8
        0x7C633A78, 0x54C7463E,   // xor r3,r3,r7; srwi r7,r6,24
        0x7CE71A78, 0x54E715BA,   // xor r7,r7,r3; rlwinm r7,r7,2,22,29
        0x7CE1382E, 0x5463C23E,   // lwzx r7,r1,r7; srwi r3,r3,8
        0x7C633A78, 0x7D042851,   // xor r3,r3,r7; subf. r8,r4,r5
        0x38840004, 0x4181FF94,   // addi r4,r4,4; bgt L0
        0x60000000,               // nop
    });
    expect_words(words_of(ppc::kCrc.big_endian), {
        0x80C40000, 0x54C7463E,   // L0: lwz r6,0(r4); srwi r7,r6,24
        0x7CE71A78, 0x54E715BA,   // xor r7,r7,r3; rlwinm r7,r7,2,22,29
        0x7CE1382E, 0x5463C23E,   // lwzx r7,r1,r7; srwi r3,r3,8
        0x7C633A78, 0x54C7843E,   // xor r3,r3,r7; srwi r7,r6,16
        0x7CE71A78, 0x54E715BA,   // xor r7,r7,r3; rlwinm r7,r7,2,22,29
        0x7CE1382E, 0x5463C23E,   // lwzx r7,r1,r7; srwi r3,r3,8
        0x7C633A78, 0x54C7C23E,   // xor r3,r3,r7; srwi r7,r6,8
        0x7CE71A78, 0x54E715BA,   // xor r7,r7,r3; rlwinm r7,r7,2,22,29
        0x7CE1382E, 0x5463C23E,   // lwzx r7,r1,r7; srwi r3,r3,8
        0x7C633A78, 0x54C7003E,   // xor r3,r3,r7; rotlwi r7,r6,0
        0x7CE71A78, 0x54E715BA,   // xor r7,r7,r3; rlwinm r7,r7,2,22,29
        0x7CE1382E, 0x5463C23E,   // lwzx r7,r1,r7; srwi r3,r3,8
        0x7C633A78, 0x7D042851,   // xor r3,r3,r7; subf. r8,r4,r5
        0x38840004, 0x4181FF94,   // addi r4,r4,4; bgt L0
        0x60000000,               // nop
    });
    expect_words(built(amd_build_ppc_agent, 8), {
        0x98A20000, 0x98E40000,   // L0: stb r5,0(r2); stb r7,0(r4)
        0x99420000, 0x8B280000,   // stb r10,0(r2); lbz r25,0(r8)
        0x9B230000, 0x7C0006AC,   // stb r25,0(r3); L14: eieio
        0x8B630000, 0x7C1BC840,   // lbz r27,0(r3); cmplw r27,r25
        0x4082FFF4, 0x39080001,   // bne L14; addi r8,r8,1
        0x38630001, 0x7CC80851,   // addi r3,r3,1; subf. r6,r8,r1
        0x4181FFD0, 0x60000000,   // bgt L0; nop
    });
    expect_words(built(amd_build_ppc_agent, 16), {
        0xB0A20000, 0xB0E40000,   // L0: sth r5,0(r2); sth r7,0(r4)
        0xB1420000, 0xA3280000,   // sth r10,0(r2); lhz r25,0(r8)
        0xB3230000, 0x7C0006AC,   // sth r25,0(r3); L14: eieio
        0xA3630000, 0x7C1BC840,   // lhz r27,0(r3); cmplw r27,r25
        0x4082FFF4, 0x39080002,   // bne L14; addi r8,r8,2
        0x38630002, 0x7CC80851,   // addi r3,r3,2; subf. r6,r8,r1
        0x4181FFD0, 0x60000000,   // bgt L0; nop
    });
    expect_words(built(amd_build_ppc_agent, 32), {
        0x90A20000, 0x90E40000,   // L0: stw r5,0(r2); stw r7,0(r4)
        0x91420000, 0x83280000,   // stw r10,0(r2); lwz r25,0(r8)
        0x93230000, 0x7C0006AC,   // stw r25,0(r3); L14: eieio
        0x83630000, 0x7C1BC840,   // lwz r27,0(r3); cmplw r27,r25
        0x4082FFF4, 0x39080004,   // bne L14; addi r8,r8,4
        0x38630004, 0x7CC80851,   // addi r3,r3,4; subf. r6,r8,r1
        0x4181FFD0, 0x60000000,   // bgt L0; nop
    });
    expect_words(built(amd_build_ppc_bypass_agent, 8), {
        0x98A20000, 0x98E40000,   // stb r5,0(r2); stb r7,0(r4)
        0x99620000, 0x99430000,   // stb r11,0(r2); Lc: stb r10,0(r3)
        0x8B280000, 0x9B230000,   // lbz r25,0(r8); stb r25,0(r3)
        0x7C0006AC, 0x8B630000,   // L18: eieio; lbz r27,0(r3)
        0x7C1BC840, 0x4082FFF4,   // cmplw r27,r25; bne L18
        0x39080001, 0x38630001,   // addi r8,r8,1; addi r3,r3,1
        0x7CC80851, 0x4181FFD8,   // subf. r6,r8,r1; bgt Lc
        0x99820000, 0x9B020000,   // stb r12,0(r2); stb r24,0(r2)
        0x60000000,               // nop
    });
    expect_words(built(amd_build_ppc_bypass_agent, 16), {
        0xB0A20000, 0xB0E40000,   // sth r5,0(r2); sth r7,0(r4)
        0xB1620000, 0xB1430000,   // sth r11,0(r2); Lc: sth r10,0(r3)
        0xA3280000, 0xB3230000,   // lhz r25,0(r8); sth r25,0(r3)
        0x7C0006AC, 0xA3630000,   // L18: eieio; lhz r27,0(r3)
        0x7C1BC840, 0x4082FFF4,   // cmplw r27,r25; bne L18
        0x39080002, 0x38630002,   // addi r8,r8,2; addi r3,r3,2
        0x7CC80851, 0x4181FFD8,   // subf. r6,r8,r1; bgt Lc
        0xB1820000, 0xB3020000,   // sth r12,0(r2); sth r24,0(r2)
        0x60000000,               // nop
    });
    expect_words(built(amd_build_ppc_bypass_agent, 32), {
        0x90A20000, 0x90E40000,   // stw r5,0(r2); stw r7,0(r4)
        0x91620000, 0x91430000,   // stw r11,0(r2); Lc: stw r10,0(r3)
        0x83280000, 0x93230000,   // lwz r25,0(r8); stw r25,0(r3)
        0x7C0006AC, 0x83630000,   // L18: eieio; lwz r27,0(r3)
        0x7C1BC840, 0x4082FFF4,   // cmplw r27,r25; bne L18
        0x39080004, 0x38630004,   // addi r8,r8,4; addi r3,r3,4
        0x7CC80851, 0x4181FFD8,   // subf. r6,r8,r1; bgt Lc
        0x91820000, 0x93020000,   // stw r12,0(r2); stw r24,0(r2)
        0x60000000,               // nop
    });
    expect_words(built(scs_build_ppc_agent, 8), {
        0x3B800001, 0x8B280000,   // li r28,1; L4: lbz r25,0(r8)
        0x98430000, 0x9B230000,   // stb r2,0(r3); stb r25,0(r3)
        0x7C0006AC, 0x8B430000,   // L10: eieio; lbz r26,0(r3)
        0x7F5A2038, 0x7C1A2040,   // and r26,r26,r4; cmplw r26,r4
        0x4082FFF0, 0x7D08E214,   // bne L10; add r8,r8,r28
        0x7C63E214, 0x7CC80851,   // add r3,r3,r28; subf. r6,r8,r1
        0x4181FFD4, 0x60000000,   // bgt L4; nop
    });
    expect_words(built(scs_build_ppc_agent, 16), {
        0x3B800002, 0xA3280000,   // li r28,2; L4: lhz r25,0(r8)
        0xB0430000, 0xB3230000,   // sth r2,0(r3); sth r25,0(r3)
        0x7C0006AC, 0xA3430000,   // L10: eieio; lhz r26,0(r3)
        0x7F5A2038, 0x7C1A2040,   // and r26,r26,r4; cmplw r26,r4
        0x4082FFF0, 0x7D08E214,   // bne L10; add r8,r8,r28
        0x7C63E214, 0x7CC80851,   // add r3,r3,r28; subf. r6,r8,r1
        0x4181FFD4, 0x60000000,   // bgt L4; nop
    });
    expect_words(built(scs_build_ppc_agent, 32), {
        0x3B800004, 0x83280000,   // li r28,4; L4: lwz r25,0(r8)
        0x90430000, 0x93230000,   // stw r2,0(r3); stw r25,0(r3)
        0x7C0006AC, 0x83430000,   // L10: eieio; lwz r26,0(r3)
        0x7F5A2038, 0x7C1A2040,   // and r26,r26,r4; cmplw r26,r4
        0x4082FFF0, 0x7D08E214,   // bne L10; add r8,r8,r28
        0x7C63E214, 0x7CC80851,   // add r3,r3,r28; subf. r6,r8,r1
        0x4181FFD4, 0x60000000,   // bgt L4; nop
    });
    expect_words(built(scs_build_ppc_unlock_agent, 8), {
        0x98830000, 0x8B250000,   // stb r4,0(r3); lbz r25,0(r5)
        0x98430000, 0x98E30000,   // stb r2,0(r3); stb r7,0(r3)
        0x60000000,               // nop
    });
    expect_words(built(scs_build_ppc_unlock_agent, 16), {
        0xB0830000, 0xA3250000,   // sth r4,0(r3); lhz r25,0(r5)
        0xB0430000, 0xB0E30000,   // sth r2,0(r3); sth r7,0(r3)
        0x60000000,               // nop
    });
    expect_words(built(scs_build_ppc_unlock_agent, 32), {
        0x90830000, 0x83250000,   // stw r4,0(r3); lwz r25,0(r5)
        0x90430000, 0x90E30000,   // stw r2,0(r3); stw r7,0(r3)
        0x60000000,               // nop
    });
}

// arm-linux-gnueabi, -march=armv4t, .thumb
TEST(AssembledAgents, ThumbAgentsMatchAnAssembler) {
    expect_words(words_of(thumb::kAmdStatusPolling16), {
        0x9200, 0x9501, 0x9602,   // str r2, [sp, #0]; str r5, [sp, #4]; str r6, [sp, #8]
        0x9A00, 0x9D01, 0x8015,   // L6: ldr r2, [sp, #0]; ldr r5, [sp, #4]; strh r5, [r2, #0]
        0x8027, 0x4675, 0x801D,   // strh r7, [r4, #0]; mov r5, lr; strh r5, [r3, #0]
        0x4665, 0x801D, 0x2600,   // mov r5, ip; strh r5, [r3, #0]; movs r6, #0
        0x5B88, 0x5398, 0x3602,   // L18: ldrh r0, [r1, r6]; strh r0, [r3, r6]; adds r6, #2
        0x455E, 0xD3FA, 0x4655,   // cmp r6, fp; bcc.n L18; mov r5, sl
        0x801D, 0x9E02, 0x4648,   // strh r5, [r3, #0]; ldr r6, [sp, #8]; mov r0, r9
        0x8016, 0x881D, 0x4005,   // L2a: strh r6, [r2, #0]; ldrh r5, [r3, #0]; ands r5, r0
        0x4285, 0xD1FA, 0x4459,   // cmp r5, r0; bne.n L2a; add r1, fp
        0x445B, 0x4541, 0xD4E4,   // add r3, fp; cmp r1, r8; bmi.n L6
        0x0000, 0xE7FE,           // movs r0, r0; L3e: b.n L3e
    });
    expect_words(words_of(thumb::kAmdBypass32), {
        0x6015, 0x6027, 0x464E,   // str r5, [r2, #0]; str r7, [r4, #0]; mov r6, r9
        0x6016, 0x6018, 0x680E,   // str r6, [r2, #0]; L8: str r0, [r3, #0]; ldr r6, [r1, #0]
        0x601E, 0x681D, 0x42B5,   // str r6, [r3, #0]; Le: ldr r5, [r3, #0]; cmp r5, r6
        0xD1FC, 0x3104, 0x3304,   // bne.n Le; adds r1, #4; adds r3, #4
        0x4541, 0xD4F5, 0x4656,   // cmp r1, r8; bmi.n L8; mov r6, sl
        0x6016, 0x465E, 0x6016,   // str r6, [r2, #0]; mov r6, fp; str r6, [r2, #0]
        0x0000, 0xE7FE,           // movs r0, r0; L26: b.n L26
    });
    expect_words(words_of(thumb::kScsPrelude16), {
        0x465C, 0x800C, 0x4664,   // L0: mov r4, fp; strh r4, [r1, #0]; mov r4, ip
        0x800C, 0x8008, 0x880F,   // strh r4, [r1, #0]; L8: strh r0, [r1, #0]; ldrh r7, [r1, #0]
        0x4017, 0x4297, 0xD1FA,   // ands r7, r2; cmp r7, r2; bne.n L8
        0x800B, 0x2600, 0x5BAC,   // strh r3, [r1, #0]; movs r6, #0; L16: ldrh r4, [r5, r6]
        0x538C, 0x3602, 0x4556,   // strh r4, [r1, r6]; adds r6, #2; cmp r6, sl
        0xD9FA, 0x464C, 0x800C,   // bls.n L16; mov r4, r9; strh r4, [r1, #0]
        0x19AD, 0x1989, 0x4545,   // adds r5, r5, r6; adds r1, r1, r6; cmp r5, r8
        0xD4ED, 0x0000, 0xE7FE,   // bmi.n L8; movs r0, r0; L2e: b.n L2e
    });
    expect_words(words_of(thumb::kScsPrelude32), {
        0x465C, 0x600C, 0x4664,   // L0: mov r4, fp; str r4, [r1, #0]; mov r4, ip
        0x600C, 0x6008, 0x680F,   // str r4, [r1, #0]; L8: str r0, [r1, #0]; ldr r7, [r1, #0]
        0x4017, 0x4297, 0xD1FA,   // ands r7, r2; cmp r7, r2; bne.n L8
        0x600B, 0x2600, 0x59AC,   // str r3, [r1, #0]; movs r6, #0; L16: ldr r4, [r5, r6]
        0x518C, 0x3604, 0x4556,   // str r4, [r1, r6]; adds r6, #4; cmp r6, sl
        0xD9FA, 0x464C, 0x600C,   // bls.n L16; mov r4, r9; str r4, [r1, #0]
        0x19AD, 0x1989, 0x4545,   // adds r5, r5, r6; adds r1, r1, r6; cmp r5, r8
        0xD4ED, 0x0000, 0xE7FE,   // bmi.n L8; movs r0, r0; L2e: b.n L2e
    });
    expect_words(words_of(thumb::kCrcByBytes), {
        0x780C, 0x0025, 0x405D,   // L0: ldrb r4, [r1, #0]; movs r5, r4; eors r5, r3
        0x4035, 0x00AD, 0x5945,   // ands r5, r6; lsls r5, r5, #2; ldr r5, [r0, r5]
        0x0A1B, 0x406B, 0x3101,   // lsrs r3, r3, #8; eors r3, r5; adds r1, #1
        0x4291, 0xD4F4, 0xE7FE,   // cmp r1, r2; bmi.n L0; L16: b.n L16
    });
    expect_words(words_of(thumb::kCrc.little_endian), {
        0x880C, 0x0025, 0x405D,   // L0: ldrh r4, [r1, #0]; movs r5, r4; eors r5, r3
        0x4035, 0x00AD, 0x5945,   // ands r5, r6; lsls r5, r5, #2; ldr r5, [r0, r5]
        0x0A1B, 0x406B, 0x0A25,   // lsrs r3, r3, #8; eors r3, r5; lsrs r5, r4, #8
        0x405D, 0x4035, 0x00AD,   // eors r5, r3; ands r5, r6; lsls r5, r5, #2
        0x5945, 0x0A1B, 0x406B,   // ldr r5, [r0, r5]; lsrs r3, r3, #8; eors r3, r5
        0x3102, 0x4291, 0xD4ED,   // adds r1, #2; cmp r1, r2; bmi.n L0
        0xE7FE,                   // L24: b.n L24
    });
    expect_words(words_of(thumb::kCrc.big_endian), {
        0x880C, 0x0A25, 0x405D,   // L0: ldrh r4, [r1, #0]; lsrs r5, r4, #8; eors r5, r3
        0x4035, 0x00AD, 0x5945,   // ands r5, r6; lsls r5, r5, #2; ldr r5, [r0, r5]
        0x0A1B, 0x406B, 0x0025,   // lsrs r3, r3, #8; eors r3, r5; movs r5, r4
        0x405D, 0x4035, 0x00AD,   // eors r5, r3; ands r5, r6; lsls r5, r5, #2
        0x5945, 0x0A1B, 0x406B,   // ldr r5, [r0, r5]; lsrs r3, r3, #8; eors r3, r5
        0x3102, 0x4291, 0xD4ED,   // adds r1, #2; cmp r1, r2; bmi.n L0
        0xE7FE,                   // L24: b.n L24
    });
    expect_words(built(amd_build_thumb_agent, 8), {
        0x4684, 0x7015, 0x7027,   // mov ip, r0; L2: strb r5, [r2, #0]; strb r7, [r4, #0]
        0x4660, 0x7010, 0x780E,   // mov r0, ip; strb r0, [r2, #0]; ldrb r6, [r1, #0]
        0x701E, 0x7818, 0x42B0,   // strb r6, [r3, #0]; Le: ldrb r0, [r3, #0]; cmp r0, r6
        0xD1FC, 0x3101, 0x3301,   // bne.n Le; adds r1, #1; adds r3, #1
        0x4541, 0xD4F2, 0x0000,   // cmp r1, r8; bmi.n L2; movs r0, r0
        0xE7FE,                   // L1e: b.n L1e
    });
    expect_words(built(amd_build_thumb_agent, 16), {
        0x4684, 0x8015, 0x8027,   // mov ip, r0; L2: strh r5, [r2, #0]; strh r7, [r4, #0]
        0x4660, 0x8010, 0x880E,   // mov r0, ip; strh r0, [r2, #0]; ldrh r6, [r1, #0]
        0x801E, 0x8818, 0x42B0,   // strh r6, [r3, #0]; Le: ldrh r0, [r3, #0]; cmp r0, r6
        0xD1FC, 0x3102, 0x3302,   // bne.n Le; adds r1, #2; adds r3, #2
        0x4541, 0xD4F2, 0x0000,   // cmp r1, r8; bmi.n L2; movs r0, r0
        0xE7FE,                   // L1e: b.n L1e
    });
    expect_words(built(amd_build_thumb_agent, 32), {
        0x4684, 0x6015, 0x6027,   // mov ip, r0; L2: str r5, [r2, #0]; str r7, [r4, #0]
        0x4660, 0x6010, 0x680E,   // mov r0, ip; str r0, [r2, #0]; ldr r6, [r1, #0]
        0x601E, 0x6818, 0x42B0,   // str r6, [r3, #0]; Le: ldr r0, [r3, #0]; cmp r0, r6
        0xD1FC, 0x3104, 0x3304,   // bne.n Le; adds r1, #4; adds r3, #4
        0x4541, 0xD4F2, 0x0000,   // cmp r1, r8; bmi.n L2; movs r0, r0
        0xE7FE,                   // L1e: b.n L1e
    });
    expect_words(built(amd_build_thumb_buffered_agent, 8), {
        0x9200, 0x9501, 0x9A00,   // str r2, [sp, #0]; str r5, [sp, #4]; L4: ldr r2, [sp, #0]
        0x9D01, 0x7015, 0x7027,   // ldr r5, [sp, #4]; strb r5, [r2, #0]; strb r7, [r4, #0]
        0x4675, 0x701D, 0x4665,   // mov r5, lr; strb r5, [r3, #0]; mov r5, ip
        0x701D, 0x2600, 0x5D88,   // strb r5, [r3, #0]; movs r6, #0; L16: ldrb r0, [r1, r6]
        0x5598, 0x3601, 0x455E,   // strb r0, [r3, r6]; adds r6, #1; cmp r6, fp
        0xD3FA, 0x4655, 0x701D,   // bcc.n L16; mov r5, sl; strb r5, [r3, #0]
        0x3E01, 0x2220, 0x5D9D,   // subs r6, #1; movs r2, #32; L28: ldrb r5, [r3, r6]
        0x3A01, 0xD1FC, 0x5D9D,   // subs r2, #1; bne.n L28; L2e: ldrb r5, [r3, r6]
        0x4285, 0xD1FC, 0x4459,   // cmp r5, r0; bne.n L2e; add r1, fp
        0x445B, 0x4541, 0xD4E3,   // add r3, fp; cmp r1, r8; bmi.n L4
        0x0000, 0xE7FE,           // movs r0, r0; L3e: b.n L3e
    });
    expect_words(built(amd_build_thumb_buffered_agent, 16), {
        0x9200, 0x9501, 0x9A00,   // str r2, [sp, #0]; str r5, [sp, #4]; L4: ldr r2, [sp, #0]
        0x9D01, 0x8015, 0x8027,   // ldr r5, [sp, #4]; strh r5, [r2, #0]; strh r7, [r4, #0]
        0x4675, 0x801D, 0x4665,   // mov r5, lr; strh r5, [r3, #0]; mov r5, ip
        0x801D, 0x2600, 0x5B88,   // strh r5, [r3, #0]; movs r6, #0; L16: ldrh r0, [r1, r6]
        0x5398, 0x3602, 0x455E,   // strh r0, [r3, r6]; adds r6, #2; cmp r6, fp
        0xD3FA, 0x4655, 0x801D,   // bcc.n L16; mov r5, sl; strh r5, [r3, #0]
        0x3E02, 0x2220, 0x5B9D,   // subs r6, #2; movs r2, #32; L28: ldrh r5, [r3, r6]
        0x3A01, 0xD1FC, 0x5B9D,   // subs r2, #1; bne.n L28; L2e: ldrh r5, [r3, r6]
        0x4285, 0xD1FC, 0x4459,   // cmp r5, r0; bne.n L2e; add r1, fp
        0x445B, 0x4541, 0xD4E3,   // add r3, fp; cmp r1, r8; bmi.n L4
        0x0000, 0xE7FE,           // movs r0, r0; L3e: b.n L3e
    });
    expect_words(built(amd_build_thumb_buffered_agent, 32), {
        0x9200, 0x9501, 0x9A00,   // str r2, [sp, #0]; str r5, [sp, #4]; L4: ldr r2, [sp, #0]
        0x9D01, 0x6015, 0x6027,   // ldr r5, [sp, #4]; str r5, [r2, #0]; str r7, [r4, #0]
        0x4675, 0x601D, 0x4665,   // mov r5, lr; str r5, [r3, #0]; mov r5, ip
        0x601D, 0x2600, 0x5988,   // str r5, [r3, #0]; movs r6, #0; L16: ldr r0, [r1, r6]
        0x5198, 0x3604, 0x455E,   // str r0, [r3, r6]; adds r6, #4; cmp r6, fp
        0xD3FA, 0x4655, 0x601D,   // bcc.n L16; mov r5, sl; str r5, [r3, #0]
        0x3E04, 0x2220, 0x599D,   // subs r6, #4; movs r2, #32; L28: ldr r5, [r3, r6]
        0x3A01, 0xD1FC, 0x599D,   // subs r2, #1; bne.n L28; L2e: ldr r5, [r3, r6]
        0x4285, 0xD1FC, 0x4459,   // cmp r5, r0; bne.n L2e; add r1, fp
        0x445B, 0x4541, 0xD4E3,   // add r3, fp; cmp r1, r8; bmi.n L4
        0x0000, 0xE7FE,           // movs r0, r0; L3e: b.n L3e
    });
    expect_words(built(scs_build_thumb_agent, 8), {
        0x782C, 0x7008, 0x700C,   // L0: ldrb r4, [r5, #0]; strb r0, [r1, #0]; strb r4, [r1, #0]
        0x780F, 0x4017, 0x4297,   // L6: ldrb r7, [r1, #0]; ands r7, r2; cmp r7, r2
        0xD1FB, 0x3501, 0x3101,   // bne.n L6; adds r5, #1; adds r1, #1
        0x4545, 0xD4F4, 0x0000,   // cmp r5, r8; bmi.n L0; movs r0, r0
        0xE7FE,                   // L18: b.n L18
    });
    expect_words(built(scs_build_thumb_agent, 16), {
        0x882C, 0x8008, 0x800C,   // L0: ldrh r4, [r5, #0]; strh r0, [r1, #0]; strh r4, [r1, #0]
        0x880F, 0x4017, 0x4297,   // L6: ldrh r7, [r1, #0]; ands r7, r2; cmp r7, r2
        0xD1FB, 0x3502, 0x3102,   // bne.n L6; adds r5, #2; adds r1, #2
        0x4545, 0xD4F4, 0x0000,   // cmp r5, r8; bmi.n L0; movs r0, r0
        0xE7FE,                   // L18: b.n L18
    });
    expect_words(built(scs_build_thumb_agent, 32), {
        0x682C, 0x6008, 0x600C,   // L0: ldr r4, [r5, #0]; str r0, [r1, #0]; str r4, [r1, #0]
        0x680F, 0x4017, 0x4297,   // L6: ldr r7, [r1, #0]; ands r7, r2; cmp r7, r2
        0xD1FB, 0x3504, 0x3104,   // bne.n L6; adds r5, #4; adds r1, #4
        0x4545, 0xD4F4, 0x0000,   // cmp r5, r8; bmi.n L0; movs r0, r0
        0xE7FE,                   // L18: b.n L18
    });
    expect_words(built(scs_build_thumb_buffered_agent, 8), {
        0x7008, 0x780F, 0x4017,   // L0: strb r0, [r1, #0]; ldrb r7, [r1, #0]; ands r7, r2
        0x4297, 0xD1FA, 0x700B,   // cmp r7, r2; bne.n L0; strb r3, [r1, #0]
        0x2600, 0x5DAC, 0x558C,   // movs r6, #0; Le: ldrb r4, [r5, r6]; strb r4, [r1, r6]
        0x3601, 0x4556, 0xD9FA,   // adds r6, #1; cmp r6, sl; bls.n Le
        0x464C, 0x700C, 0x780F,   // mov r4, r9; strb r4, [r1, #0]; L1c: ldrb r7, [r1, #0]
        0x4017, 0x4297, 0xD1FB,   // ands r7, r2; cmp r7, r2; bne.n L1c
        0x19AD, 0x1989, 0x4545,   // adds r5, r5, r6; adds r1, r1, r6; cmp r5, r8
        0xD4E9, 0x0000, 0xE7FE,   // bmi.n L0; movs r0, r0; L2e: b.n L2e
    });
    expect_words(built(scs_build_thumb_buffered_agent, 16), {
        0x8008, 0x880F, 0x4017,   // L0: strh r0, [r1, #0]; ldrh r7, [r1, #0]; ands r7, r2
        0x4297, 0xD1FA, 0x800B,   // cmp r7, r2; bne.n L0; strh r3, [r1, #0]
        0x2600, 0x5BAC, 0x538C,   // movs r6, #0; Le: ldrh r4, [r5, r6]; strh r4, [r1, r6]
        0x3602, 0x4556, 0xD9FA,   // adds r6, #2; cmp r6, sl; bls.n Le
        0x464C, 0x800C, 0x880F,   // mov r4, r9; strh r4, [r1, #0]; L1c: ldrh r7, [r1, #0]
        0x4017, 0x4297, 0xD1FB,   // ands r7, r2; cmp r7, r2; bne.n L1c
        0x19AD, 0x1989, 0x4545,   // adds r5, r5, r6; adds r1, r1, r6; cmp r5, r8
        0xD4E9, 0x0000, 0xE7FE,   // bmi.n L0; movs r0, r0; L2e: b.n L2e
    });
    expect_words(built(scs_build_thumb_buffered_agent, 32), {
        0x6008, 0x680F, 0x4017,   // L0: str r0, [r1, #0]; ldr r7, [r1, #0]; ands r7, r2
        0x4297, 0xD1FA, 0x600B,   // cmp r7, r2; bne.n L0; str r3, [r1, #0]
        0x2600, 0x59AC, 0x518C,   // movs r6, #0; Le: ldr r4, [r5, r6]; str r4, [r1, r6]
        0x3604, 0x4556, 0xD9FA,   // adds r6, #4; cmp r6, sl; bls.n Le
        0x464C, 0x600C, 0x680F,   // mov r4, r9; str r4, [r1, #0]; L1c: ldr r7, [r1, #0]
        0x4017, 0x4297, 0xD1FB,   // ands r7, r2; cmp r7, r2; bne.n L1c
        0x19AD, 0x1989, 0x4545,   // adds r5, r5, r6; adds r1, r1, r6; cmp r5, r8
        0xD4E9, 0x0000, 0xE7FE,   // bmi.n L0; movs r0, r0; L2e: b.n L2e
    });
    expect_words(built(scs_build_thumb_unlock_agent, 8), {
        0x700A, 0x782F, 0x7008,   // strb r2, [r1, #0]; ldrb r7, [r5, #0]; strb r0, [r1, #0]
        0x700B, 0x0000, 0x0000,   // strb r3, [r1, #0]; movs r0, r0; movs r0, r0
    });
    expect_words(built(scs_build_thumb_unlock_agent, 16), {
        0x800A, 0x882F, 0x8008,   // strh r2, [r1, #0]; ldrh r7, [r5, #0]; strh r0, [r1, #0]
        0x800B, 0x0000, 0x0000,   // strh r3, [r1, #0]; movs r0, r0; movs r0, r0
    });
    expect_words(built(scs_build_thumb_unlock_agent, 32), {
        0x600A, 0x682F, 0x6008,   // str r2, [r1, #0]; ldr r7, [r5, #0]; str r0, [r1, #0]
        0x600B, 0x0000, 0x0000,   // str r3, [r1, #0]; movs r0, r0; movs r0, r0
    });
}

// m68k-linux-gnu, -mcpu=5206
TEST(AssembledAgents, ColdFireAgentsMatchAnAssembler) {
    expect_words(words_of(coldfire::kScsWord16), {
        0x3083, 0x309A, 0x3010,   // L0: movew %d3,%a0@; movew %a2@+,%a0@; L4: movew %a0@,%d0
        0xC081, 0xB081, 0x66F8,   // andl %d1,%d0; cmpl %d1,%d0; bnes L4
        0x5488, 0xB5CB, 0x6BEE,   // addql #2,%a0; cmpal %a3,%a2; bmis L0
        0x4E71,                   // nop
    });
    expect_words(words_of(coldfire::kScsWord32), {
        0x2083, 0x209A, 0x2010,   // L0: movel %d3,%a0@; movel %a2@+,%a0@; L4: movel %a0@,%d0
        0xC081, 0xB081, 0x66F8,   // andl %d1,%d0; cmpl %d1,%d0; bnes L4
        0x5888, 0xB5CB, 0x6BEE,   // addql #4,%a0; cmpal %a3,%a2; bmis L0
        0x4E71,                   // nop
    });
    expect_words(words_of(coldfire::kCrc), {
        0x3219, 0x2401, 0xE08A,   // L0: movew %a1@+,%d1; movel %d1,%d2; lsrl #8,%d2
        0xB182, 0xC483, 0xE58A,   // eorl %d0,%d2; andl %d3,%d2; lsll #2,%d2
        0x2430, 0x2800, 0xE088,   // movel %a0@(0,%d2:l),%d2; lsrl #8,%d0
        0xB580, 0x2401, 0xB182,   // eorl %d2,%d0; movel %d1,%d2; eorl %d0,%d2
        0xC483, 0xE58A,           // andl %d3,%d2; lsll #2,%d2
        0x2430, 0x2800, 0xE088,   // movel %a0@(0,%d2:l),%d2; lsrl #8,%d0
        0xB580, 0xB3CA, 0x6BD8,   // eorl %d2,%d0; cmpal %a2,%a1; bmis L0
        0x4E71,                   // nop
    });
    expect_words(built(amd_build_cf_agent, 8), {
        0x7C00, 0x7E00, 0x1080,   // moveq #0,%d6; moveq #0,%d7; L4: moveb %d0,%a0@
        0x1281, 0x1083, 0x1C1A,   // moveb %d1,%a1@; moveb %d3,%a0@; moveb %a2@+,%d6
        0x1886, 0x1E14, 0xBE86,   // moveb %d6,%a4@; Le: moveb %a4@,%d7; cmpl %d6,%d7
        0x66FA, 0x528C, 0xB5CB,   // bnes Le; addql #1,%a4; cmpal %a3,%a2
        0x6BEA, 0x4E71,           // bmis L4; nop
    });
    expect_words(built(amd_build_cf_agent, 16), {
        0x7C00, 0x7E00, 0x3080,   // moveq #0,%d6; moveq #0,%d7; L4: movew %d0,%a0@
        0x3281, 0x3083, 0x3C1A,   // movew %d1,%a1@; movew %d3,%a0@; movew %a2@+,%d6
        0x3886, 0x3E14, 0xBE86,   // movew %d6,%a4@; Le: movew %a4@,%d7; cmpl %d6,%d7
        0x66FA, 0x548C, 0xB5CB,   // bnes Le; addql #2,%a4; cmpal %a3,%a2
        0x6BEA, 0x4E71,           // bmis L4; nop
    });
    expect_words(built(amd_build_cf_agent, 32), {
        0x7C00, 0x7E00, 0x2080,   // moveq #0,%d6; moveq #0,%d7; L4: movel %d0,%a0@
        0x2281, 0x2083, 0x2C1A,   // movel %d1,%a1@; movel %d3,%a0@; movel %a2@+,%d6
        0x2886, 0x2E14, 0xBE86,   // movel %d6,%a4@; Le: movel %a4@,%d7; cmpl %d6,%d7
        0x66FA, 0x588C, 0xB5CB,   // bnes Le; addql #4,%a4; cmpal %a3,%a2
        0x6BEA, 0x4E71,           // bmis L4; nop
    });
    expect_words(built(amd_build_cf_bypass_agent, 8), {
        0x7C00, 0x7E00, 0x1080,   // moveq #0,%d6; moveq #0,%d7; moveb %d0,%a0@
        0x1281, 0x1082, 0x1083,   // moveb %d1,%a1@; moveb %d2,%a0@; La: moveb %d3,%a0@
        0x1C1A, 0x1886, 0x1E15,   // moveb %a2@+,%d6; moveb %d6,%a4@; L10: moveb %a5@,%d7
        0x1E14, 0xBE86, 0x66F8,   // moveb %a4@,%d7; cmpl %d6,%d7; bnes L10
        0x528C, 0xB5CB, 0x6BEC,   // addql #1,%a4; cmpal %a3,%a2; bmis La
        0x1084, 0x1085, 0x4E71,   // moveb %d4,%a0@; moveb %d5,%a0@; nop
    });
    expect_words(built(amd_build_cf_bypass_agent, 16), {
        0x7C00, 0x7E00, 0x3080,   // moveq #0,%d6; moveq #0,%d7; movew %d0,%a0@
        0x3281, 0x3082, 0x3083,   // movew %d1,%a1@; movew %d2,%a0@; La: movew %d3,%a0@
        0x3C1A, 0x3886, 0x3E15,   // movew %a2@+,%d6; movew %d6,%a4@; L10: movew %a5@,%d7
        0x3E14, 0xBE86, 0x66F8,   // movew %a4@,%d7; cmpl %d6,%d7; bnes L10
        0x548C, 0xB5CB, 0x6BEC,   // addql #2,%a4; cmpal %a3,%a2; bmis La
        0x3084, 0x3085, 0x4E71,   // movew %d4,%a0@; movew %d5,%a0@; nop
    });
    expect_words(built(amd_build_cf_bypass_agent, 32), {
        0x7C00, 0x7E00, 0x2080,   // moveq #0,%d6; moveq #0,%d7; movel %d0,%a0@
        0x2281, 0x2082, 0x2083,   // movel %d1,%a1@; movel %d2,%a0@; La: movel %d3,%a0@
        0x2C1A, 0x2886, 0x2E15,   // movel %a2@+,%d6; movel %d6,%a4@; L10: movel %a5@,%d7
        0x2E14, 0xBE86, 0x66F8,   // movel %a4@,%d7; cmpl %d6,%d7; bnes L10
        0x588C, 0xB5CB, 0x6BEC,   // addql #4,%a4; cmpal %a3,%a2; bmis La
        0x2084, 0x2085, 0x4E71,   // movel %d4,%a0@; movel %d5,%a0@; nop
    });
    expect_words(built(amd_build_cf_buffered_agent, 8), {
        0x1080, 0x1281, 0x1882,   // L0: moveb %d0,%a0@; moveb %d1,%a1@; moveb %d2,%a4@
        0x1883, 0x2C4C, 0x2C05,   // moveb %d3,%a4@; moveal %a4,%fp; movel %d5,%d6
        0x1CDA, 0x5386, 0x6EFA,   // Lc: moveb %a2@+,%fp@+; subql #1,%d6; bgts Lc
        0x1884, 0x7C20,           // moveb %d4,%a4@; moveq #32,%d6
        0x2E2E, 0xFFFC, 0x5386,   // L16: movel %fp@(-4),%d7; subql #1,%d6
        0x66F8, 0x2E2E, 0xFFFC,   // bnes L16; L1e: movel %fp@(-4),%d7
        0xBEAA, 0xFFFC, 0x66F6,   // cmpl %a2@(-4),%d7; bnes L1e
        0x284E, 0xB5CB, 0x6BD2,   // moveal %fp,%a4; cmpal %a3,%a2; bmis L0
        0x4E71,                   // nop
    });
    expect_words(built(amd_build_cf_buffered_agent, 16), {
        0x3080, 0x3281, 0x3882,   // L0: movew %d0,%a0@; movew %d1,%a1@; movew %d2,%a4@
        0x3883, 0x2C4C, 0x2C05,   // movew %d3,%a4@; moveal %a4,%fp; movel %d5,%d6
        0x3CDA, 0x5586, 0x6EFA,   // Lc: movew %a2@+,%fp@+; subql #2,%d6; bgts Lc
        0x3884, 0x7C20,           // movew %d4,%a4@; moveq #32,%d6
        0x2E2E, 0xFFFC, 0x5386,   // L16: movel %fp@(-4),%d7; subql #1,%d6
        0x66F8, 0x2E2E, 0xFFFC,   // bnes L16; L1e: movel %fp@(-4),%d7
        0xBEAA, 0xFFFC, 0x66F6,   // cmpl %a2@(-4),%d7; bnes L1e
        0x284E, 0xB5CB, 0x6BD2,   // moveal %fp,%a4; cmpal %a3,%a2; bmis L0
        0x4E71,                   // nop
    });
    expect_words(built(amd_build_cf_buffered_agent, 32), {
        0x2080, 0x2281, 0x2882,   // L0: movel %d0,%a0@; movel %d1,%a1@; movel %d2,%a4@
        0x2883, 0x2C4C, 0x2C05,   // movel %d3,%a4@; moveal %a4,%fp; movel %d5,%d6
        0x2CDA, 0x5986, 0x6EFA,   // Lc: movel %a2@+,%fp@+; subql #4,%d6; bgts Lc
        0x2884, 0x7C20,           // movel %d4,%a4@; moveq #32,%d6
        0x2E2E, 0xFFFC, 0x5386,   // L16: movel %fp@(-4),%d7; subql #1,%d6
        0x66F8, 0x2E2E, 0xFFFC,   // bnes L16; L1e: movel %fp@(-4),%d7
        0xBEAA, 0xFFFC, 0x66F6,   // cmpl %a2@(-4),%d7; bnes L1e
        0x284E, 0xB5CB, 0x6BD2,   // moveal %fp,%a4; cmpal %a3,%a2; bmis L0
        0x4E71,                   // nop
    });
}

// aarch64-linux-gnu
TEST(AssembledAgents, A64AgentsMatchAnAssembler) {
    expect_words(words_of(a64::kCrc), {
        0x12800003, 0xD2800004,   // mov w3, #0xffffffff; mov x4, #0x0
        0x38646805, 0x4A4300A5,   // L8: ldrb w5, [x0, x4]; eor w5, w5, w3, lsr #0
        0x53001CA5, 0xB8655845,   // uxtb w5, w5; ldr w5, [x2, w5, uxtw #2]
        0x4A4320A3, 0x91000484,   // eor w3, w5, w3, lsr #8; add x4, x4, #0x1
        0xEB01009F, 0x54FFFF23,   // cmp x4, x1; b.cc L8
        0x2A0303E0, 0xD503201F,   // mov w0, w3; nop
    });
}
// clang-format on

}  // namespace
