// SuperH as of the SH-1, whose conditional branches have no delay slot. Operands are source,
// destination; loads extend the sign.
#pragma once

#include "services/flash/agents/code.h"

namespace superh {

enum Reg : uint32_t { r0, r1, r2, r3, r4, r5, r6, r7, r8, r9, r10, r11, r12, r13 };

class Assembler : public Code<uint16_t> {
public:
    // mov Rm,@Rn; mov @Rm,Rn; mov @Rm+,Rn
    constexpr void store(Width w, Reg rm, Reg rn) { sized(0x2000, w, rm, rn); }
    constexpr void load(Width w, Reg rm, Reg rn) { sized(0x6000, w, rm, rn); }
    constexpr void loadNext(Width w, Reg rm, Reg rn) { sized(0x6004, w, rm, rn); }
    // mov Rm,@(R0,Rn); mov @(R0,Rm),Rn
    constexpr void storeIndexed(Width w, Reg rm, Reg rn) { sized(0x0004, w, rm, rn); }
    constexpr void loadIndexed(Width w, Reg rm, Reg rn) { sized(0x000C, w, rm, rn); }

    constexpr void mov(int32_t n, Reg rn) { emit(0xE000 | rn << 8 | signedField(n, 8)); }
    constexpr void add(int32_t n, Reg rn) { emit(0x7000 | rn << 8 | signedField(n, 8)); }
    constexpr void mov(Reg rm, Reg rn) { pair(0x6003, rm, rn); }
    constexpr void add(Reg rm, Reg rn) { pair(0x300C, rm, rn); }
    constexpr void sub(Reg rm, Reg rn) { pair(0x3008, rm, rn); }
    constexpr void and_(Reg rm, Reg rn) { pair(0x2009, rm, rn); }
    constexpr void cmpEq(Reg rm, Reg rn) { pair(0x3000, rm, rn); }
    constexpr void cmpHs(Reg rm, Reg rn) { pair(0x3002, rm, rn); }
    constexpr void cmpPl(Reg rn) { emit(0x4015 | rn << 8); }
    constexpr void nop() { emit(0x0009); }

    constexpr void bt(Label to) { branch(0x8900, to); }
    constexpr void bf(Label to) { branch(0x8B00, to); }

    // Branches while `end` lies ahead of `pointer`.
    constexpr void whileBefore(Reg pointer, Reg end, Reg scratch, Label to) {
        mov(end, scratch);
        sub(pointer, scratch);
        cmpPl(scratch);
        bt(to);
    }

private:
    constexpr void pair(uint32_t op, Reg rm, Reg rn) { emit(op | rn << 8 | rm << 4); }
    constexpr void sized(uint32_t op, Width w, Reg rm, Reg rn) {
        pair(op | by_width(w, 0, 1, 2), rm, rn);
    }
    constexpr void branch(uint32_t op, Label to) {
        emit(op | signedField(distanceTo(to) / 2 - 2, 8));
    }
};

}  // namespace superh
