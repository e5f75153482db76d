#include "services/flash/agents/blackfin/assembler.h"
#include "services/flash/agents/catalogue.h"

namespace blackfin {
namespace {

constexpr PointerReg buffer = P2, word_count = P3, flash = P4;
constexpr DataReg ready = R2, program = R3;
constexpr DataReg data = R6, status = R7;

// It waits for a status of nothing but "ready", so a programming error shows as a stall.
constexpr Assembler word_agent() {
    Assembler code;
    code.loop(word_count, data, [&] {
        code.loadNext16(data, buffer);
        code.store16(flash, program);
        code.store16(flash, data);
        code.ssync();
        const auto poll = code.label();
        code.load16(status, flash);
        code.jumpUnlessEqual(status, ready, poll);
        code.add(flash, bytes_of(Width::Half));
    });
    code.nop();
    return code;
}

constexpr auto kWord16 = word_agent();

}  // namespace

constinit const AgentImage kScsWord16 = kWord16.image();

}  // namespace blackfin
