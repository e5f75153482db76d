#include "services/flash/agents/catalogue.h"
#include "services/flash/agents/thumb/assembler.h"

namespace thumb {
namespace {

constexpr Reg buffer = r5, flash = r1, program = r0, ready = r2, count = r3;
constexpr HighReg buffer_end = r8, confirm = r9, last_offset = r10;
constexpr HighReg read_array = r11, clear_status = r12;
constexpr Reg data = r4, offset = r6, status = r7;

// Whether the first buffer starts with a return to read mode and a cleared status. Only the first:
// the error bits of every later buffer must stay for the driver to read after the run.
enum class Prelude { No, AtStart };

constexpr void unless_ready(Assembler& code, Width w, Label again) {
    code.ldr(w, status, flash);
    code.ands(status, ready);
    code.cmp(status, ready);
    code.bne(again);
}

constexpr Assembler word_agent(Width w) {
    Assembler code;
    const auto next = code.label();
    code.ldr(w, data, buffer);
    code.str(w, program, flash);
    code.str(w, data, flash);
    unless_ready(code, w, code.label());
    code.adds(buffer, bytes_of(w));
    code.adds(flash, bytes_of(w));
    code.cmp(buffer, buffer_end);
    code.bmi(next);
    code.halt();
    return code;
}

constexpr Assembler buffered_agent(Width w, Prelude prelude, FinalWait wait) {
    Assembler code;
    if (prelude == Prelude::AtStart) {
        code.strVia(data, w, read_array, flash);
        code.strVia(data, w, clear_status, flash);
    }
    const auto next = code.label();
    code.str(w, program, flash);
    unless_ready(code, w, next);
    code.str(w, count, flash);
    code.movs(offset, 0);

    const auto copy = code.label();
    code.ldr(w, data, buffer, offset);
    code.str(w, data, flash, offset);
    code.adds(offset, bytes_of(w));
    code.cmp(offset, last_offset);
    code.bls(copy);

    code.strVia(data, w, confirm, flash);
    if (wait == FinalWait::Yes) unless_ready(code, w, code.label());
    code.adds(buffer, buffer, offset);
    code.adds(flash, flash, offset);
    code.cmp(buffer, buffer_end);
    code.bmi(next);
    code.halt();
    return code;
}

constexpr Assembler unlock_agent(Width w) {
    constexpr Reg lock_setup = r0, block = r1, read_identifier = r2, unlock = r3, lock_status = r5;

    Assembler code;
    code.str(w, read_identifier, block);
    code.ldr(w, status, lock_status);
    code.str(w, lock_setup, block);
    code.str(w, unlock, block);
    code.nop();
    code.nop();
    return code;
}

constexpr bool encodes_other_widths() {
    constexpr uint16_t kStrbR0R1 = 0x7008;
    constexpr uint16_t kLdrR4R5 = 0x682C;
    Assembler code;
    code.str(Width::Byte, program, flash);
    code.ldr(Width::Word, data, buffer);
    return code.words()[0] == kStrbR0R1 && code.words()[1] == kLdrR4R5;
}

constexpr auto kWord16 = word_agent(Width::Half);
constexpr auto kWaiting32 = buffered_agent(Width::Word, Prelude::No, FinalWait::Yes);
constexpr auto kPrelude16 = buffered_agent(Width::Half, Prelude::AtStart, FinalWait::No);
constexpr auto kPrelude32 = buffered_agent(Width::Word, Prelude::AtStart, FinalWait::No);

}  // namespace

constinit const AgentImage kScsPrelude16 = kPrelude16.image();
constinit const AgentImage kScsPrelude32 = kPrelude32.image();

}  // namespace thumb

void scs_build_thumb_agent(AgentImage& image, std::span<std::byte> buffer, uint8_t bus_bits) {
    thumb::word_agent(width_of(bus_bits)).placeIn(buffer, image);
}

void scs_build_thumb_buffered_agent(AgentImage& image, std::span<std::byte> buffer,
                                    uint8_t bus_bits) {
    thumb::buffered_agent(width_of(bus_bits), thumb::Prelude::No, FinalWait::Yes)
        .placeIn(buffer, image);
}

void scs_build_thumb_unlock_agent(AgentImage& image, std::span<std::byte> buffer,
                                  uint8_t bus_bits) {
    thumb::unlock_agent(width_of(bus_bits)).placeIn(buffer, image);
}

bool scs_test_thumb_agents() {
    return thumb::kWord16.isBuiltBy(scs_build_thumb_agent, 16) &&
           thumb::kWaiting32.isBuiltBy(scs_build_thumb_buffered_agent, 32) &&
           thumb::encodes_other_widths();
}
