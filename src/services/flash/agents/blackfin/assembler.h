// Blackfin, 16-bit instructions only. Its assembly language is algebraic, so the encoders are named
// for what they do.
#pragma once

#include "services/flash/agents/code.h"

namespace blackfin {

enum DataReg : uint32_t { R0, R1, R2, R3, R4, R5, R6, R7 };
enum PointerReg : uint32_t { P0, P1, P2, P3, P4, P5 };

// run_agent puts the agent's own address here.
inline constexpr PointerReg kAgentStart = P5;

class Assembler : public Code<uint16_t> {
public:
    // to = [from], to = W[from] (Z), to = W[from++] (Z) and W[to] = from
    constexpr void load32(DataReg to, PointerReg from) { emit(0x9100 | from << 3 | to); }
    constexpr void load16(DataReg to, PointerReg from) { emit(0x9500 | from << 3 | to); }
    constexpr void loadNext16(DataReg to, PointerReg from) { emit(0x9400 | from << 3 | to); }
    constexpr void store16(PointerReg to, DataReg from) { emit(0x9700 | to << 3 | from); }

    constexpr void move(DataReg to, DataReg from) { move(kData, to, kData, from); }
    constexpr void move(PointerReg to, DataReg from) { move(kPointer, to, kData, from); }
    constexpr void add(PointerReg to, int32_t n) { emit(0x6C00 | signedField(n, 7) << 3 | to); }
    // to = base + (index << 2)
    constexpr void indexWords(PointerReg to, PointerReg base, PointerReg index) {
        emit(0x5E00 | to << 6 | index << 3 | base);
    }
    constexpr void xor_(DataReg to, DataReg a, DataReg b) { emit(0x5800 | to << 6 | b << 3 | a); }
    constexpr void lowByte(DataReg to, DataReg from) { emit(0x4340 | from << 3 | to); }
    constexpr void shiftRight(DataReg r, int32_t n) { emit(0x4E00 | unsignedField(n, 5) << 3 | r); }
    constexpr void ssync() { emit(0x0024); }
    constexpr void nop() { emit(0x0000); }

    // CC = a == b; IF !CC JUMP to
    constexpr void jumpUnlessEqual(DataReg a, DataReg b, Label to) {
        emit(0x0800 | b << 3 | a);
        emit(0x1000 | signedField(distanceTo(to) / 2, 10));
    }

    // What `body` emits runs `count` times as hardware loop 0. It must not end in a jump.
    template <class Body>
    constexpr void loop(PointerReg count, DataReg scratch, Body body) {
        move(kData, scratch, kPointer, kAgentStart);
        const Label add_top = addLater(scratch);
        move(kLoop, kLT0, kData, scratch);
        const Label add_length = addLater(scratch);
        move(kLoop, kLB0, kData, scratch);
        move(kLoop, kLC0, kPointer, count);

        const Label top = label();
        body();
        const int32_t bottom = label().offset - 2;
        patch(add_top, signedField(top.offset, 7) << 3);
        patch(add_length, signedField(bottom - top.offset, 7) << 3);
    }

private:
    enum Group : uint32_t { kData = 0, kPointer = 1, kLoop = 6 };
    enum LoopReg : uint32_t { kLC0, kLT0, kLB0 };

    constexpr void move(Group to_group, uint32_t to, Group from_group, uint32_t from) {
        emit(0x3000 | to_group << 9 | from_group << 6 | to << 3 | from);
    }
    // to += a constant that is patched in later.
    constexpr Label addLater(DataReg to) {
        const Label here = label();
        emit(0x6400 | to);
        return here;
    }
};

}  // namespace blackfin
