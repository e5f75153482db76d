#include "services/flash/agents/a64/assembler.h"
#include "services/flash/agents/catalogue.h"

namespace a64 {
namespace {

constexpr X block = x0, size = x1, table = x2, offset = x4;
constexpr W result = w0, crc = w3, entry = w5;

constexpr Assembler crc_agent() {
    Assembler code;
    code.movn(crc, 0);
    code.movz(offset, 0);
    const auto next = code.label();
    code.ldrb(entry, block, offset);
    code.eor(entry, entry, crc);
    code.uxtb(entry, entry);
    code.ldrScaled(entry, table, entry);
    code.eor(crc, entry, crc, 8);
    code.add(offset, offset, 1);
    code.cmp(offset, size);
    code.blo(next);
    code.mov(result, crc);
    code.nop();
    return code;
}

constexpr auto kBytes = crc_agent();

}  // namespace

constinit const AgentImage kCrc = kBytes.image();

}  // namespace a64
