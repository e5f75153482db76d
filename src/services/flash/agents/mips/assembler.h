// MIPS I. The instruction after a branch runs whichever way the branch goes, and the one after a
// load does not see the loaded value yet; filling both slots is up to the agent.
#pragma once

#include "services/flash/agents/code.h"

namespace mips {

// clang-format off
enum Reg : uint32_t { zero, r1, r2, r3, r4, r5, r6, r7, r8, r9, r10, r11, r12, r13, r14, r15, r24 = 24 };
// clang-format on

class Assembler : public Code<uint32_t> {
public:
    // lbu, lhu, lw and sb, sh, sw
    constexpr void load(Width w, Reg rt, Reg base, int32_t offset = 0) {
        immediate(by_width(w, 0x24, 0x25, 0x23), rt, base, signedField(offset, 16));
    }
    constexpr void store(Width w, Reg rt, Reg base, int32_t offset = 0) {
        immediate(by_width(w, 0x28, 0x29, 0x2B), rt, base, signedField(offset, 16));
    }

    constexpr void addiu(Reg rt, Reg rs, int32_t n) { immediate(0x09, rt, rs, signedField(n, 16)); }
    constexpr void andi(Reg rt, Reg rs, int32_t n) {
        immediate(0x0C, rt, rs, unsignedField(n, 16));
    }
    constexpr void addu(Reg rd, Reg rs, Reg rt) { special(0x21, rd, rs, rt); }
    constexpr void subu(Reg rd, Reg rs, Reg rt) { special(0x23, rd, rs, rt); }
    constexpr void and_(Reg rd, Reg rs, Reg rt) { special(0x24, rd, rs, rt); }
    constexpr void xor_(Reg rd, Reg rs, Reg rt) { special(0x26, rd, rs, rt); }
    constexpr void move(Reg rd, Reg rs) { special(0x25, rd, rs, zero); }
    constexpr void sll(Reg rd, Reg rt, int32_t n) { special(0x00, rd, zero, rt, n); }
    constexpr void srl(Reg rd, Reg rt, int32_t n) { special(0x02, rd, zero, rt, n); }
    constexpr void nop() { sll(zero, zero, 0); }

    constexpr void bne(Reg rs, Reg rt, Label to) { branch(0x05, rs, rt, to); }
    constexpr void bgtz(Reg rs, Label to) { branch(0x07, rs, zero, to); }

private:
    constexpr void immediate(uint32_t op, Reg rt, Reg rs, uint32_t field) {
        emit(op << 26 | rs << 21 | rt << 16 | field);
    }
    constexpr void special(uint32_t function, Reg rd, Reg rs, Reg rt, int32_t shift = 0) {
        emit(rs << 21 | rt << 16 | rd << 11 | unsignedField(shift, 5) << 6 | function);
    }
    constexpr void branch(uint32_t op, Reg rs, Reg rt, Label to) {
        immediate(op, rt, rs, signedField(distanceTo(to) / 4 - 1, 16));
    }
};

}  // namespace mips
