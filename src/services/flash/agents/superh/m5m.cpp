#include "services/flash/agents/catalogue.h"
#include "services/flash/agents/superh/assembler.h"

namespace superh {
namespace {

constexpr Reg buffer = r5, buffer_end = r8, flash = r1, program = r0, ready = r2;
constexpr Reg data = r6, status = r7;

constexpr Assembler word_agent(Width w) {
    Assembler code;
    const auto next = code.label();
    code.loadNext(w, buffer, data);
    code.store(w, program, flash);
    code.store(w, data, flash);
    const auto poll = code.label();
    code.load(w, flash, status);
    code.and_(ready, status);
    code.cmpEq(ready, status);
    code.bf(poll);
    code.add(bytes_of(w), flash);
    code.whileBefore(buffer, buffer_end, status, next);
    code.nop();
    return code;
}

constexpr auto kWord16 = word_agent(Width::Half);

}  // namespace

constinit const AgentImage kM5mWord16 = kWord16.image();

}  // namespace superh
