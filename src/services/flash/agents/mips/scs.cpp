#include "services/flash/agents/catalogue.h"
#include "services/flash/agents/mips/assembler.h"

namespace mips {
namespace {

constexpr Reg buffer = r8, buffer_end = r1, flash = r3;
constexpr Reg program = r2, ready = r4, count = r5, confirm = r7, last_offset = r10;
constexpr Reg read_array = r11, clear_status = r12;
constexpr Reg data = r13, status = r14, cursor = r15, left = r6;

// Whether the first buffer starts with a return to read mode and a cleared status. Only the first:
// the error bits of every later buffer must stay for the driver to read after the run.
enum class Prelude { No, Yes };

constexpr void unless_ready(Assembler& code, Width w, Label again) {
    code.load(w, status, flash);
    code.nop();
    code.and_(status, status, ready);
    code.bne(status, ready, again);
    code.nop();
}

constexpr Assembler word_agent(Width w) {
    Assembler code;
    const auto next = code.label();
    code.load(w, data, buffer);
    code.store(w, program, flash);
    code.store(w, data, flash);
    unless_ready(code, w, code.label());
    code.addiu(buffer, buffer, bytes_of(w));
    code.subu(left, buffer_end, buffer);
    code.bgtz(left, next);
    code.addiu(flash, flash, bytes_of(w));  // delay slot
    code.nop();
    return code;
}

constexpr Assembler buffered_agent(Width w, Prelude prelude) {
    Assembler code;
    if (prelude == Prelude::Yes) {
        code.store(w, read_array, flash);
        code.store(w, clear_status, flash);
    }
    const auto next = code.label();
    code.store(w, program, flash);
    unless_ready(code, w, next);
    code.store(w, count, flash);
    code.move(cursor, flash);
    code.addiu(left, last_offset, bytes_of(w));

    const auto copy = code.label();
    code.load(w, data, buffer);
    code.addiu(buffer, buffer, bytes_of(w));
    code.store(w, data, cursor);
    code.addiu(left, left, -bytes_of(w));
    code.bgtz(left, copy);
    code.addiu(cursor, cursor, bytes_of(w));  // delay slot

    code.store(w, confirm, flash);
    code.subu(left, buffer_end, buffer);
    code.bgtz(left, next);
    code.move(flash, cursor);  // delay slot
    code.nop();
    return code;
}

constexpr auto kWord16 = word_agent(Width::Half);
constexpr auto kBuffered8 = buffered_agent(Width::Byte, Prelude::No);
constexpr auto kBuffered16 = buffered_agent(Width::Half, Prelude::No);
constexpr auto kPrelude32 = buffered_agent(Width::Word, Prelude::Yes);

}  // namespace

constinit const AgentImage kScsBuffered8 = kBuffered8.image();
constinit const AgentImage kScsBuffered16 = kBuffered16.image();
constinit const AgentImage kScsPrelude32 = kPrelude32.image();

}  // namespace mips

void scs_build_mips_agent(AgentImage& image, std::span<std::byte> buffer, uint8_t bus_bits) {
    mips::word_agent(width_of(bus_bits)).placeIn(buffer, image);
}

bool scs_test_mips_agent() {
    return mips::kWord16.isBuiltBy(scs_build_mips_agent, 16);
}
