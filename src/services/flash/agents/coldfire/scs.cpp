#include "services/flash/agents/catalogue.h"
#include "services/flash/agents/coldfire/assembler.h"

namespace coldfire {
namespace {

constexpr AddressReg flash = a0, buffer = a2, buffer_end = a3;
constexpr DataReg ready = d1, program = d3, status = d0;

constexpr Assembler word_agent(Width w) {
    Assembler code;
    const auto next = code.label();
    code.move(w, program, at(flash));
    code.move(w, post_increment(buffer), at(flash));
    const auto poll = code.label();
    code.move(w, at(flash), status);
    code.and_(ready, status);
    code.cmp(ready, status);
    code.bne(poll);
    code.addq(bytes_of(w), flash);
    code.cmpa(buffer_end, buffer);
    code.bmi(next);
    code.nop();
    return code;
}

constexpr auto kWord16 = word_agent(Width::Half);
constexpr auto kWord32 = word_agent(Width::Word);

}  // namespace

constinit const AgentImage kScsWord16 = kWord16.image();
constinit const AgentImage kScsWord32 = kWord32.image();

}  // namespace coldfire
