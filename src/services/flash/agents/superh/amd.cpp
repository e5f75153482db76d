#include "services/flash/agents/catalogue.h"
#include "services/flash/agents/superh/assembler.h"

namespace superh {
namespace {

constexpr Reg buffer = r8, buffer_end = r1, flash = r3;
constexpr Reg u1 = r2, u2 = r4, unlock1 = r5, unlock2 = r7;
constexpr Reg program = r10, enter_bypass = r11, exit1 = r12, exit2 = r13;        // bypass agent
constexpr Reg load_buffer = r10, count = r11, confirm = r12, buffer_bytes = r13;  // buffer agent
constexpr Reg offset = r0, data = r6, seen = r9;

constexpr Assembler bypass_agent(Width w) {
    Assembler code;
    code.store(w, unlock1, u1);
    code.store(w, unlock2, u2);
    code.store(w, enter_bypass, u1);

    const auto next = code.label();
    code.store(w, program, flash);
    code.loadNext(w, buffer, data);
    code.store(w, data, flash);
    const auto poll = code.label();
    code.load(w, flash, seen);
    code.cmpEq(data, seen);
    code.bf(poll);
    code.add(bytes_of(w), flash);
    code.whileBefore(buffer, buffer_end, seen, next);

    code.store(w, exit1, u1);
    code.store(w, exit2, u1);
    code.nop();
    return code;
}

constexpr Assembler buffered_agent(Width w) {
    Assembler code;
    const auto next = code.label();
    code.store(w, unlock1, u1);
    code.store(w, unlock2, u2);
    code.store(w, load_buffer, flash);
    code.store(w, count, flash);
    code.mov(0, offset);

    const auto copy = code.label();
    code.loadNext(w, buffer, data);
    code.storeIndexed(w, data, flash);
    code.add(bytes_of(w), offset);
    code.cmpHs(buffer_bytes, offset);
    code.bf(copy);

    code.store(w, confirm, flash);
    code.add(-bytes_of(w), offset);
    const auto poll = code.label();
    code.loadIndexed(w, flash, seen);
    code.cmpEq(data, seen);
    code.bf(poll);

    code.add(buffer_bytes, flash);
    code.whileBefore(buffer, buffer_end, seen, next);
    code.nop();
    return code;
}

constexpr auto kBuffered16 = buffered_agent(Width::Half);
constexpr auto kBypass32 = bypass_agent(Width::Word);

}  // namespace

constinit const AgentImage kAmdBuffered16 = kBuffered16.image();
constinit const AgentImage kAmdBypass32 = kBypass32.image();

}  // namespace superh
