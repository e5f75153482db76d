#include "services/flash/agents/catalogue.h"
#include "services/flash/agents/ppc/assembler.h"

namespace ppc {
namespace {

constexpr Reg buffer = r8, buffer_end = r1, flash = r3;
constexpr Reg program = r2, ready = r4, count = r5, confirm = r7, last_offset = r10;
constexpr Reg data = r25, status = r26, status2 = r27, offset = r28, left = r6;

constexpr void unless_ready(Assembler& code, Width w, Label again) {
    code.eieio();
    code.load(w, status, flash);
    code.and_(status, status, ready);
    code.cmplw(status, ready);
    code.bne(again);
}

constexpr void unless_both_halves_ready(Assembler& code, Label again) {
    code.eieio();
    code.lwz(status, flash);
    code.lwz(status2, flash, kSecondHalf);
    code.and_(status, status, status2);
    code.and_(status, status, ready);
    code.cmplw(status, ready);
    code.bne(again);
}

// `offset` holds the bytes that this step has programmed.
constexpr void advance_and_finish(Assembler& code, Label next) {
    code.add(buffer, buffer, offset);
    code.add(flash, flash, offset);
    code.subDot(left, buffer_end, buffer);
    code.bgt(next);
    code.nop();
}

constexpr Assembler word_agent(Width w) {
    Assembler code;
    code.li(offset, bytes_of(w));
    const auto next = code.label();
    code.load(w, data, buffer);
    code.store(w, program, flash);
    code.store(w, data, flash);
    unless_ready(code, w, code.label());
    advance_and_finish(code, next);
    return code;
}

constexpr Assembler buffered_agent(Width w, FinalWait wait) {
    Assembler code;
    const auto next = code.label();
    code.store(w, program, flash);
    unless_ready(code, w, next);
    code.store(w, count, flash);
    code.li(offset, 0);

    const auto copy = code.label();
    code.loadx(w, data, buffer, offset);
    code.storex(w, data, flash, offset);
    code.addi(offset, offset, bytes_of(w));
    code.cmplw(offset, last_offset);
    code.ble(copy);

    code.store(w, confirm, flash);
    if (wait == FinalWait::Yes) unless_ready(code, w, code.label());
    advance_and_finish(code, next);
    return code;
}

constexpr Assembler fpu_buffered_agent() {
    constexpr FloatReg wide_program = f2, wide_count = f5, wide_confirm = f7, wide_data = f0;

    Assembler code;
    const auto next = code.label();
    code.stfd(wide_program, flash);
    unless_both_halves_ready(code, next);
    code.stfd(wide_count, flash);
    code.li(offset, 0);

    const auto copy = code.label();
    code.lfdx(wide_data, buffer, offset);
    code.stfdx(wide_data, flash, offset);
    code.addi(offset, offset, kDoubleWord);
    code.cmplw(offset, last_offset);
    code.ble(copy);

    code.stfd(wide_confirm, flash);
    unless_both_halves_ready(code, code.label());
    advance_and_finish(code, next);
    return code;
}

constexpr Assembler unlock_agent(Width w) {
    constexpr Reg lock_setup = r2, block = r3, read_identifier = r4, lock_status = r5;

    Assembler code;
    code.store(w, read_identifier, block);
    code.load(w, data, lock_status);
    code.store(w, lock_setup, block);
    code.store(w, confirm, block);
    code.nop();
    return code;
}

constexpr bool encodes_narrow_accesses() {
    constexpr uint32_t kLbzR25R8 = 0x8B280000;
    constexpr uint32_t kSthR2R3 = 0xB0430000;
    Assembler code;
    code.load(Width::Byte, data, buffer);
    code.store(Width::Half, program, flash);
    return code.words()[0] == kLbzR25R8 && code.words()[1] == kSthR2R3;
}

constexpr auto kWord32 = word_agent(Width::Word);
constexpr auto kBuffered8 = buffered_agent(Width::Byte, FinalWait::No);
constexpr auto kBuffered16 = buffered_agent(Width::Half, FinalWait::No);
constexpr auto kWaiting8 = buffered_agent(Width::Byte, FinalWait::Yes);
constexpr auto kWaiting16 = buffered_agent(Width::Half, FinalWait::Yes);
constexpr auto kWaiting32 = buffered_agent(Width::Word, FinalWait::Yes);
constexpr auto kWaitingFpu64 = fpu_buffered_agent();

}  // namespace

constinit const AgentImage kScsBuffered8 = kBuffered8.image();
constinit const AgentImage kScsBuffered16 = kBuffered16.image();
constinit const AgentImage kScsWaiting8 = kWaiting8.image();
constinit const AgentImage kScsWaiting16 = kWaiting16.image();
constinit const AgentImage kScsWaiting32 = kWaiting32.image();
constinit const AgentImage kScsWaitingFpu64 = kWaitingFpu64.image();

}  // namespace ppc

void scs_build_ppc_agent(AgentImage& image, std::span<std::byte> buffer, uint8_t bus_bits) {
    ppc::word_agent(width_of(bus_bits)).placeIn(buffer, image);
}

void scs_build_ppc_unlock_agent(AgentImage& image, std::span<std::byte> buffer, uint8_t bus_bits) {
    ppc::unlock_agent(width_of(bus_bits)).placeIn(buffer, image);
}

bool scs_test_ppc_agent() {
    return ppc::kWord32.isBuiltBy(scs_build_ppc_agent, 32) && ppc::encodes_narrow_accesses();
}
