// 32-bit PowerPC. Comparisons go to condition field 0. There is no r0, which as a base means zero.
#pragma once

#include "services/flash/agents/code.h"

namespace ppc {

// clang-format off
enum Reg : uint32_t { r1 = 1, r2, r3, r4, r5, r6, r7, r8, r9, r10, r11, r12, r24 = 24, r25, r26, r27, r28 };
enum FloatReg : uint32_t { f0, f1, f2, f3, f5 = 5, f7 = 7, f10 = 10, f11, f12, f24 = 24 };
// clang-format on

// A word of a 64-bit bus, and where its second half lies.
inline constexpr int32_t kDoubleWord = 8;
inline constexpr int32_t kSecondHalf = 4;

class Assembler : public Code<uint32_t> {
public:
    // lbz, lhz, lwz and stb, sth, stw, and their indexed forms
    constexpr void load(Width w, Reg rt, Reg base, int32_t offset = 0) {
        dForm(by_width(w, 34, 40, 32), rt, base, offset);
    }
    constexpr void store(Width w, Reg rs, Reg base, int32_t offset = 0) {
        dForm(by_width(w, 38, 44, 36), rs, base, offset);
    }
    constexpr void loadx(Width w, Reg rt, Reg base, Reg index) {
        xForm(by_width(w, 87, 279, 23), rt, base, index);
    }
    constexpr void storex(Width w, Reg rs, Reg base, Reg index) {
        xForm(by_width(w, 215, 407, 151), rs, base, index);
    }
    constexpr void lwz(Reg rt, Reg base, int32_t offset = 0) {
        load(Width::Word, rt, base, offset);
    }
    constexpr void stw(Reg rs, Reg base, int32_t offset = 0) {
        store(Width::Word, rs, base, offset);
    }
    constexpr void stwu(Reg rs, Reg base, int32_t offset) { dForm(37, rs, base, offset); }
    constexpr void lfd(FloatReg ft, Reg base, int32_t offset = 0) { dForm(50, ft, base, offset); }
    constexpr void stfd(FloatReg fs, Reg base, int32_t offset = 0) { dForm(54, fs, base, offset); }
    constexpr void lfdx(FloatReg ft, Reg base, Reg index) { xForm(599, ft, base, index); }
    constexpr void stfdx(FloatReg fs, Reg base, Reg index) { xForm(727, fs, base, index); }
    constexpr void eieio() { xForm(854, 0, 0, 0); }

    constexpr void li(Reg rt, int32_t n) { dForm(14, rt, 0, n); }
    constexpr void addi(Reg rt, Reg ra, int32_t n) { dForm(14, rt, ra, n); }
    constexpr void add(Reg rt, Reg ra, Reg rb) { xForm(266, rt, ra, rb); }
    constexpr void and_(Reg ra, Reg rs, Reg rb) { xForm(28, rs, ra, rb); }
    constexpr void xor_(Reg ra, Reg rs, Reg rb) { xForm(316, rs, ra, rb); }
    constexpr void srwi(Reg ra, Reg rs, int32_t n) { rlwinm(ra, rs, (32 - n) % 32, n, 31); }
    // Clears the `clear` high bits, then shifts left.
    constexpr void clrlslwi(Reg ra, Reg rs, int32_t clear, int32_t n) {
        rlwinm(ra, rs, n, clear - n, 31 - n);
    }
    constexpr void nop() { dForm(24, 0, 0, 0); }

    constexpr void cmplw(Reg ra, Reg rb) { xForm(32, 0, ra, rb); }
    // addic. and sub., which compare their result with zero
    constexpr void addicDot(Reg rt, Reg ra, int32_t n) { dForm(13, rt, ra, n); }
    constexpr void subDot(Reg rt, Reg ra, Reg rb) { xForm(40, rt, rb, ra, true); }

    constexpr void blt(Label to) { bc(kIfSet, kLess, to); }
    constexpr void bgt(Label to) { bc(kIfSet, kGreater, to); }
    constexpr void ble(Label to) { bc(kIfClear, kGreater, to); }
    constexpr void bne(Label to) { bc(kIfClear, kEqual, to); }

private:
    enum : uint32_t { kIfClear = 4, kIfSet = 12 };
    enum : uint32_t { kLess, kGreater, kEqual };

    constexpr void dForm(uint32_t op, uint32_t rt, uint32_t ra, int32_t d) {
        emit(op << 26 | rt << 21 | ra << 16 | signedField(d, 16));
    }
    constexpr void xForm(uint32_t op, uint32_t rt, uint32_t ra, uint32_t rb, bool record = false) {
        emit(31u << 26 | rt << 21 | ra << 16 | rb << 11 | op << 1 | record);
    }
    constexpr void rlwinm(Reg ra, Reg rs, int32_t shift, int32_t first, int32_t last) {
        emit(21u << 26 | rs << 21 | ra << 16 | unsignedField(shift, 5) << 11 |
             unsignedField(first, 5) << 6 | unsignedField(last, 5) << 1);
    }
    constexpr void bc(uint32_t when, uint32_t bit, Label to) {
        dForm(16, when, bit, distanceTo(to));
    }
};

}  // namespace ppc
