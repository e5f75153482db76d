#include "services/flash/agents/catalogue.h"
#include "services/flash/agents/ppc/assembler.h"

namespace ppc {
namespace {

constexpr Reg buffer = r8, buffer_end = r1, flash = r3, other_sector = r9;
constexpr Reg u1 = r2, u2 = r4, unlock1 = r5, unlock2 = r7;
constexpr Reg program = r10, enter_bypass = r11, exit1 = r12, exit2 = r24;        // word and bypass
constexpr Reg load_buffer = r10, count = r11, confirm = r12, buffer_bytes = r24;  // buffer agents
constexpr Reg data = r25, data2 = r26, seen = r27, offset = r28, left = r6;

enum class Delay { No, Yes };

constexpr void dummy_read(Assembler& code, Width w, DummyReads dummy) {
    if (dummy == DummyReads::Yes) code.load(w, seen, other_sector);
}

constexpr void poll_word(Assembler& code, Width w, DummyReads dummy) {
    const auto poll = code.label();
    code.eieio();
    dummy_read(code, w, dummy);
    code.load(w, seen, flash);
    code.cmplw(seen, data);
    code.bne(poll);
}

constexpr void poll_halves(Assembler& code, DummyReads dummy) {
    const auto poll = code.label();
    code.eieio();
    dummy_read(code, Width::Word, dummy);
    code.lwz(seen, flash);
    code.cmplw(seen, data);
    code.bne(poll);
    dummy_read(code, Width::Word, dummy);
    code.lwz(seen, flash, kSecondHalf);
    code.cmplw(seen, data2);
    code.bne(poll);
}

constexpr void advance(Assembler& code, int32_t bytes, Label next) {
    code.addi(buffer, buffer, bytes);
    code.addi(flash, flash, bytes);
    code.subDot(left, buffer_end, buffer);
    code.bgt(next);
}

constexpr Assembler word_agent(Width w) {
    Assembler code;
    const auto next = code.label();
    code.store(w, unlock1, u1);
    code.store(w, unlock2, u2);
    code.store(w, program, u1);
    code.load(w, data, buffer);
    code.store(w, data, flash);
    poll_word(code, w, DummyReads::No);
    advance(code, bytes_of(w), next);
    code.nop();
    return code;
}

constexpr Assembler bypass_agent(Width w, DummyReads dummy) {
    Assembler code;
    code.store(w, unlock1, u1);
    code.store(w, unlock2, u2);
    code.store(w, enter_bypass, u1);

    const auto next = code.label();
    code.store(w, program, flash);
    code.load(w, data, buffer);
    code.store(w, data, flash);
    poll_word(code, w, dummy);
    advance(code, bytes_of(w), next);

    code.store(w, exit1, u1);
    code.store(w, exit2, u1);
    code.nop();
    return code;
}

constexpr Assembler buffered_agent(Width w, Delay delay) {
    Assembler code;
    const auto next = code.label();
    code.store(w, unlock1, u1);
    code.store(w, unlock2, u2);
    code.store(w, load_buffer, flash);
    code.store(w, count, flash);
    code.li(offset, 0);

    const auto copy = code.label();
    code.loadx(w, data, buffer, offset);
    code.storex(w, data, flash, offset);
    code.addi(offset, offset, bytes_of(w));
    code.cmplw(offset, buffer_bytes);
    code.blt(copy);

    code.store(w, confirm, flash);
    code.addi(offset, offset, -bytes_of(w));
    if (delay == Delay::Yes) {
        code.li(left, kIgnoredPolls);
        const auto ignore = code.label();
        code.eieio();
        code.loadx(w, seen, flash, offset);
        code.addicDot(left, left, -1);
        code.bne(ignore);
    }
    const auto poll = code.label();
    code.eieio();
    code.loadx(w, seen, flash, offset);
    code.cmplw(seen, data);
    code.bne(poll);
    if (delay == Delay::Yes) code.markWaitCycle(poll);

    code.add(buffer, buffer, buffer_bytes);
    code.add(flash, flash, buffer_bytes);
    code.subDot(left, buffer_end, buffer);
    code.bgt(next);
    code.nop();
    return code;
}

// For a 64-bit bus whose halves can be written one after the other.
constexpr Assembler halves_bypass_agent() {
    Assembler code;
    const auto store_halves = [&](Reg command, Reg address) {
        code.stw(command, address);
        code.stw(command, address, kSecondHalf);
    };
    store_halves(unlock1, u1);
    store_halves(unlock2, u2);
    store_halves(enter_bypass, u1);

    const auto next = code.label();
    store_halves(program, flash);
    code.lwz(data, buffer);
    code.lwz(data2, buffer, kSecondHalf);
    code.stw(data, flash);
    code.stw(data2, flash, kSecondHalf);
    const auto wait = code.label();
    poll_halves(code, DummyReads::No);
    code.markWaitCycle(wait);
    advance(code, kDoubleWord, next);

    store_halves(exit1, u1);
    store_halves(exit2, u1);
    code.nop();
    return code;
}

constexpr Assembler fpu_bypass_agent(DummyReads dummy) {
    constexpr FloatReg wide_unlock1 = f5, wide_unlock2 = f7, wide_program = f10;
    constexpr FloatReg wide_enter_bypass = f11, wide_exit1 = f12, wide_exit2 = f24, wide_data = f0;

    Assembler code;
    code.stfd(wide_unlock1, u1);
    code.stfd(wide_unlock2, u2);
    code.stfd(wide_enter_bypass, u1);

    const auto next = code.label();
    code.stfd(wide_program, flash);
    code.lfd(wide_data, buffer);
    code.stfd(wide_data, flash);
    code.lwz(data, buffer);
    code.lwz(data2, buffer, kSecondHalf);
    poll_halves(code, dummy);
    advance(code, kDoubleWord, next);

    code.stfd(wide_exit1, u1);
    code.stfd(wide_exit2, u1);
    code.nop();
    return code;
}

constexpr auto kWord8 = word_agent(Width::Byte);
constexpr auto kWord32 = word_agent(Width::Word);
constexpr auto kBypass8 = bypass_agent(Width::Byte, DummyReads::No);
constexpr auto kBypass32 = bypass_agent(Width::Word, DummyReads::No);
constexpr auto kBypassDummyReads32 = bypass_agent(Width::Word, DummyReads::Yes);
constexpr auto kBuffered16 = buffered_agent(Width::Half, Delay::Yes);
constexpr auto kBuffered32 = buffered_agent(Width::Word, Delay::No);
constexpr auto kBypass64 = halves_bypass_agent();
constexpr auto kBypassFpu64 = fpu_bypass_agent(DummyReads::No);
constexpr auto kBypassFpuDummyReads64 = fpu_bypass_agent(DummyReads::Yes);

}  // namespace

constinit const AgentImage kAmdBypassDummyReads32 = kBypassDummyReads32.image();
constinit const AgentImage kAmdBuffered16 = kBuffered16.image();
constinit const AgentImage kAmdBuffered32 = kBuffered32.image();
constinit const AgentImage kAmdBypass64 = kBypass64.image();
constinit const AgentImage kAmdBypassFpu64 = kBypassFpu64.image();
constinit const AgentImage kAmdBypassFpuDummyReads64 = kBypassFpuDummyReads64.image();

}  // namespace ppc

void amd_build_ppc_agent(AgentImage& image, std::span<std::byte> buffer, uint8_t bus_bits) {
    ppc::word_agent(width_of(bus_bits)).placeIn(buffer, image);
}

void amd_build_ppc_bypass_agent(AgentImage& image, std::span<std::byte> buffer, uint8_t bus_bits) {
    ppc::bypass_agent(width_of(bus_bits), DummyReads::No).placeIn(buffer, image);
}

bool amd_test_ppc_agents() {
    return ppc::kBypass8.isBuiltBy(amd_build_ppc_bypass_agent, 8) &&
           ppc::kBypass32.isBuiltBy(amd_build_ppc_bypass_agent, 32) &&
           ppc::kWord8.isBuiltBy(amd_build_ppc_agent, 8) &&
           ppc::kWord32.isBuiltBy(amd_build_ppc_agent, 32);
}
