// 64-bit ARM. Addresses and counters take whole registers (X), data their low halves (W).
#pragma once

#include "services/flash/agents/code.h"

namespace a64 {

enum X : uint32_t { x0, x1, x2, x3, x4, x5 };
enum W : uint32_t { w0, w1, w2, w3, w4, w5, wzr = 31 };

class Assembler : public Code<uint32_t> {
public:
    // ldrb wt, [base, index] and ldr wt, [base, index, uxtw #2]
    constexpr void ldrb(W wt, X base, X index) { registers(0x38606800, wt, base, index); }
    constexpr void ldrScaled(W wt, X base, W index) { registers(0xB8605800, wt, base, index); }

    constexpr void movz(X xd, int32_t n) { emit(0xD2800000 | unsignedField(n, 16) << 5 | xd); }
    constexpr void movn(W wd, int32_t n) { emit(0x12800000 | unsignedField(n, 16) << 5 | wd); }
    constexpr void mov(W wd, W wm) { registers(0x2A000000, wd, wzr, wm); }
    constexpr void add(X xd, X xn, int32_t n) {
        emit(0x91000000 | unsignedField(n, 12) << 10 | xn << 5 | xd);
    }
    // wd = wn ^ (wm >> lsr)
    constexpr void eor(W wd, W wn, W wm, int32_t lsr = 0) {
        registers(0x4A400000 | unsignedField(lsr, 5) << 10, wd, wn, wm);
    }
    constexpr void uxtb(W wd, W wn) { emit(0x53001C00 | wn << 5 | wd); }
    constexpr void cmp(X xn, X xm) { registers(0xEB000000, wzr, xn, xm); }
    constexpr void nop() { emit(0xD503201F); }

    constexpr void blo(Label to) { emit(0x54000003 | signedField(distanceTo(to) / 4, 19) << 5); }

private:
    constexpr void registers(uint32_t op, uint32_t rd, uint32_t rn, uint32_t rm) {
        emit(op | rm << 16 | rn << 5 | rd);
    }
};

}  // namespace a64
