#include "services/flash/agents/catalogue.h"
#include "services/flash/agents/coldfire/assembler.h"

namespace coldfire {
namespace {

constexpr AddressReg table = a0, cursor = a1, end = a2;
constexpr DataReg crc = d0, byte_mask = d3;
constexpr DataReg data = d1, entry = d2;

constexpr Assembler crc_agent() {
    Assembler code;
    const auto next = code.label();
    code.move(Width::Half, post_increment(cursor), data);
    for (const int32_t shift : {8, 0}) {
        code.movel(data, entry);
        if (shift != 0) code.lsr(shift, entry);
        code.eor(crc, entry);
        code.and_(byte_mask, entry);
        code.lsl(2, entry);
        code.movel(at(table, entry), entry);
        code.lsr(8, crc);
        code.eor(entry, crc);
    }
    // The sign of the difference is right also for a block that ends at 2^31 or 2^32.
    code.cmpa(end, cursor);
    code.bmi(next);
    code.nop();
    return code;
}

constexpr auto kHalfwords = crc_agent();

}  // namespace

constinit const AgentImage kCrc = kHalfwords.image();

}  // namespace coldfire
