#include "services/flash/agents/blackfin/assembler.h"
#include "services/flash/agents/catalogue.h"

namespace blackfin {
namespace {

constexpr PointerReg u1 = P0, u2 = P1, buffer = P2, word_count = P3, flash = P4;
constexpr DataReg unlock1 = R0, unlock2 = R1, enter_bypass = R2, program = R3, exit1 = R4,
                  exit2 = R5;
constexpr DataReg data = R6, seen = R7;

constexpr Assembler bypass_agent() {
    Assembler code;
    code.store16(u1, unlock1);
    code.store16(u2, unlock2);
    code.store16(u1, enter_bypass);
    code.loop(word_count, data, [&] {
        code.store16(u1, program);
        code.loadNext16(data, buffer);
        code.store16(flash, data);
        code.ssync();
        const auto poll = code.label();
        code.load16(seen, flash);
        code.jumpUnlessEqual(seen, data, poll);
        code.add(flash, bytes_of(Width::Half));
    });
    code.store16(u1, exit1);
    code.store16(u1, exit2);
    code.nop();
    return code;
}

constexpr auto kBypass16 = bypass_agent();

}  // namespace

constinit const AgentImage kAmdBypass16 = kBypass16.image();

}  // namespace blackfin
