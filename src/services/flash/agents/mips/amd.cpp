#include "services/flash/agents/catalogue.h"
#include "services/flash/agents/mips/assembler.h"

namespace mips {
namespace {

constexpr Reg buffer = r8, buffer_end = r1, flash = r3;
constexpr Reg u1 = r2, u2 = r4, unlock1 = r5, unlock2 = r7;
constexpr Reg program = r10;                                                      // word agent
constexpr Reg load_buffer = r10, count = r11, confirm = r12, buffer_bytes = r24;  // buffer agent
constexpr Reg data = r13, seen = r14, cursor = r15, left = r6;

constexpr void poll_until_data(Assembler& code, Width w, Reg address, int32_t offset) {
    const auto poll = code.label();
    code.load(w, seen, address, offset);
    code.nop();
    code.bne(seen, data, poll);
    code.nop();
}

constexpr Assembler word_agent(Width w) {
    Assembler code;
    const auto next = code.label();
    code.load(w, data, buffer);
    code.store(w, unlock1, u1);
    code.store(w, unlock2, u2);
    code.store(w, program, u1);
    code.store(w, data, flash);
    poll_until_data(code, w, flash, 0);
    code.addiu(buffer, buffer, bytes_of(w));
    code.subu(left, buffer_end, buffer);
    code.bgtz(left, next);
    code.addiu(flash, flash, bytes_of(w));  // delay slot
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
    code.move(cursor, flash);
    code.move(left, buffer_bytes);

    const auto copy = code.label();
    code.load(w, data, buffer);
    code.addiu(buffer, buffer, bytes_of(w));
    code.store(w, data, cursor);
    code.addiu(left, left, -bytes_of(w));
    code.bgtz(left, copy);
    code.addiu(cursor, cursor, bytes_of(w));  // delay slot

    code.store(w, confirm, flash);
    poll_until_data(code, w, cursor, -bytes_of(w));
    code.subu(left, buffer_end, buffer);
    code.bgtz(left, next);
    code.move(flash, cursor);  // delay slot
    code.nop();
    return code;
}

constexpr auto kBuffered16 = buffered_agent(Width::Half);

}  // namespace

constinit const AgentImage kAmdBuffered16 = kBuffered16.image();

}  // namespace mips

void amd_build_mips_agent(AgentImage& image, std::span<std::byte> buffer, uint8_t bus_bits) {
    mips::word_agent(width_of(bus_bits)).placeIn(buffer, image);
}
