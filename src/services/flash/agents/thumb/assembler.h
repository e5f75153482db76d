// Thumb as of ARMv4T. Only mov, add and cmp reach the high registers, so those have a type of their
// own.
#pragma once

#include "services/flash/agents/code.h"

namespace thumb {

enum Reg : uint32_t { r0, r1, r2, r3, r4, r5, r6, r7 };
enum HighReg : uint32_t { r8 = 8, r9, r10, r11, r12, r14 = 14 };

class Assembler : public Code<uint16_t> {
public:
    // ldrb, ldrh, ldr and strb, strh, str
    constexpr void ldr(Width w, Reg rd, Reg base) {
        emit(by_width(w, 0x7800, 0x8800, 0x6800) | base << 3 | rd);
    }
    constexpr void str(Width w, Reg rd, Reg base) {
        emit(by_width(w, 0x7000, 0x8000, 0x6000) | base << 3 | rd);
    }
    constexpr void ldr(Width w, Reg rd, Reg base, Reg index) {
        emit(by_width(w, 0x5C00, 0x5A00, 0x5800) | index << 6 | base << 3 | rd);
    }
    constexpr void str(Width w, Reg rd, Reg base, Reg index) {
        emit(by_width(w, 0x5400, 0x5200, 0x5000) | index << 6 | base << 3 | rd);
    }
    constexpr void ldrSp(Reg rd, int32_t offset) { immediate(0x9800, rd, offset / 4); }
    constexpr void strSp(Reg rd, int32_t offset) { immediate(0x9000, rd, offset / 4); }

    constexpr void movs(Reg rd, int32_t n) { immediate(0x2000, rd, n); }
    constexpr void adds(Reg rd, int32_t n) { immediate(0x3000, rd, n); }
    constexpr void subs(Reg rd, int32_t n) { immediate(0x3800, rd, n); }
    constexpr void adds(Reg rd, Reg rn, Reg rm) { emit(0x1800 | rm << 6 | rn << 3 | rd); }
    constexpr void lsls(Reg rd, Reg rm, int32_t n) { shift(0x0000, rd, rm, n); }
    // A count of 0 in lsrs would mean 32.
    constexpr void lsrs(Reg rd, Reg rm, int32_t n) { shift(n == 0 ? 0x0000 : 0x0800, rd, rm, n); }
    constexpr void ands(Reg rd, Reg rm) { emit(0x4000 | rm << 3 | rd); }
    constexpr void eors(Reg rd, Reg rm) { emit(0x4040 | rm << 3 | rd); }
    constexpr void cmp(Reg rn, Reg rm) { emit(0x4280 | rm << 3 | rn); }
    constexpr void cmp(Reg rn, HighReg rm) { emit(0x4500 | rm << 3 | rn); }
    constexpr void mov(Reg rd, HighReg rm) { emit(0x4600 | rm << 3 | rd); }
    constexpr void mov(HighReg rd, Reg rm) { emit(0x4680 | rm << 3 | (rd - r8)); }
    constexpr void add(Reg rd, HighReg rm) { emit(0x4400 | rm << 3 | rd); }
    constexpr void nop() { lsls(r0, r0, 0); }

    constexpr void bne(Label to) { branch(0xD100, to, 8); }
    constexpr void blo(Label to) { branch(0xD300, to, 8); }
    constexpr void bmi(Label to) { branch(0xD400, to, 8); }
    constexpr void bls(Label to) { branch(0xD900, to, 8); }
    constexpr void b(Label to) { branch(0xE000, to, 11); }

    // Stores a high register by way of a low one.
    constexpr void strVia(Reg via, Width w, HighReg value, Reg base) {
        mov(via, value);
        str(w, via, base);
    }
    // The end of an agent: a core that runs past its breakpoint stays here.
    constexpr void halt() {
        nop();
        b(label());
    }

private:
    constexpr void immediate(uint32_t op, Reg rd, int32_t n) {
        emit(op | rd << 8 | unsignedField(n, 8));
    }
    constexpr void shift(uint32_t op, Reg rd, Reg rm, int32_t n) {
        emit(op | unsignedField(n, 5) << 6 | rm << 3 | rd);
    }
    constexpr void branch(uint32_t op, Label to, int bits) {
        emit(op | signedField(distanceTo(to) / 2 - 2, bits));
    }
};

}  // namespace thumb
