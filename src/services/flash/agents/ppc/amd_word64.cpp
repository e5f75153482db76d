// The `amd` word agent for a 64-bit bus. Every flash access is one floating-point load or store,
// and values get between those and the integer registers through a stack frame.
#include "services/flash/agents/catalogue.h"
#include "services/flash/agents/ppc/assembler.h"

namespace ppc {
namespace {

constexpr Reg sp = r1, flash = r3, buffer = r4, buffer_end = r5, u1 = r6, u2 = r7;
constexpr Reg unlock1_high = r9, unlock1_low = r10;
constexpr Reg data = r8, seen = r11, left = r12;
constexpr FloatReg unlock1 = f1, unlock2 = f2, program = f3, word = f0;

constexpr int32_t kFrameBytes = 64;
constexpr int32_t kTransfer = 8;  // the frame's slot for values on their way

constexpr Assembler word_agent() {
    Assembler code;
    code.lfd(unlock2, sp, kUnlock2WordOffset);
    code.lfd(program, sp, kProgramWordOffset);
    code.stwu(sp, sp, -kFrameBytes);
    code.stw(unlock1_high, sp, kTransfer);
    code.stw(unlock1_low, sp, kTransfer + kSecondHalf);
    code.lfd(unlock1, sp, kTransfer);

    const auto next = code.label();
    code.stfd(unlock1, u1);
    code.stfd(unlock2, u2);
    code.stfd(program, u1);
    code.lfd(word, buffer);
    code.stfd(word, flash);

    const auto poll = code.label();
    code.eieio();
    code.lfd(word, flash);
    code.stfd(word, sp, kTransfer);
    for (const int32_t half : {0, kSecondHalf}) {
        code.lwz(seen, sp, kTransfer + half);
        code.lwz(data, buffer, half);
        code.cmplw(seen, data);
        code.bne(poll);
    }

    code.addi(buffer, buffer, kDoubleWord);
    code.addi(flash, flash, kDoubleWord);
    code.subDot(left, buffer_end, buffer);
    code.bgt(next);
    code.addi(sp, sp, kFrameBytes);
    code.nop();
    return code;
}

constexpr auto kWord64 = word_agent();

}  // namespace

constinit const AgentImage kAmdWord64 = kWord64.image();

}  // namespace ppc
