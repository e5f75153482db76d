#include "services/flash/agents/catalogue.h"
#include "services/flash/agents/coldfire/assembler.h"

namespace coldfire {
namespace {

constexpr AddressReg u1 = a0, u2 = a1, buffer = a2, buffer_end = a3, flash = a4, other_sector = a5;
constexpr DataReg unlock1 = d0, unlock2 = d1;
constexpr DataReg enter_bypass = d2, program = d3, exit1 = d4, exit2 = d5;        // word and bypass
constexpr DataReg load_buffer = d2, count = d3, confirm = d4, buffer_bytes = d5;  // buffer agent
constexpr DataReg data = d6, seen = d7;

// Comparisons take whole registers, whose upper bits narrow moves do not set.
constexpr void clear_upper_bits(Assembler& code) {
    code.moveq(0, data);
    code.moveq(0, seen);
}

constexpr void program_word(Assembler& code, Width w, DummyReads dummy, Label next) {
    code.move(w, program, at(u1));
    code.move(w, post_increment(buffer), data);
    code.move(w, data, at(flash));
    const auto poll = code.label();
    if (dummy == DummyReads::Yes) code.move(w, at(other_sector), seen);
    code.move(w, at(flash), seen);
    code.cmp(data, seen);
    code.bne(poll);
    code.addq(bytes_of(w), flash);
    code.cmpa(buffer_end, buffer);
    code.bmi(next);
}

constexpr Assembler word_agent(Width w) {
    Assembler code;
    clear_upper_bits(code);
    const auto next = code.label();
    code.move(w, unlock1, at(u1));
    code.move(w, unlock2, at(u2));
    program_word(code, w, DummyReads::No, next);
    code.nop();
    return code;
}

constexpr Assembler bypass_agent(Width w) {
    Assembler code;
    clear_upper_bits(code);
    code.move(w, unlock1, at(u1));
    code.move(w, unlock2, at(u2));
    code.move(w, enter_bypass, at(u1));
    program_word(code, w, DummyReads::Yes, code.label());
    code.move(w, exit1, at(u1));
    code.move(w, exit2, at(u1));
    code.nop();
    return code;
}

constexpr Assembler buffered_agent(Width w) {
    constexpr AddressReg cursor = a6;
    constexpr DataReg left = data;
    // Whatever the bus width, the last four bytes of a buffer are polled.
    constexpr int16_t kLastLong = -4;

    Assembler code;
    const auto next = code.label();
    code.move(w, unlock1, at(u1));
    code.move(w, unlock2, at(u2));
    code.move(w, load_buffer, at(flash));
    code.move(w, count, at(flash));
    code.movel(flash, cursor);
    code.movel(buffer_bytes, left);

    const auto copy = code.label();
    code.move(w, post_increment(buffer), post_increment(cursor));
    code.subq(bytes_of(w), left);
    code.bgt(copy);
    code.move(w, confirm, at(flash));

    code.moveq(kIgnoredPolls, left);
    const auto ignore = code.label();
    code.movel(at(kLastLong, cursor), seen);
    code.subq(1, left);
    code.bne(ignore);
    const auto poll = code.label();
    code.movel(at(kLastLong, cursor), seen);
    code.cmp(at(kLastLong, buffer), seen);
    code.bne(poll);

    code.movel(cursor, flash);
    code.cmpa(buffer_end, buffer);
    code.bmi(next);
    code.nop();
    return code;
}

constexpr auto kWord16 = word_agent(Width::Half);
constexpr auto kBypass16 = bypass_agent(Width::Half);
constexpr auto kBypass32 = bypass_agent(Width::Word);

}  // namespace
}  // namespace coldfire

void amd_build_cf_agent(AgentImage& image, std::span<std::byte> buffer, uint8_t bus_bits) {
    coldfire::word_agent(width_of(bus_bits)).placeIn(buffer, image);
}

void amd_build_cf_bypass_agent(AgentImage& image, std::span<std::byte> buffer, uint8_t bus_bits) {
    coldfire::bypass_agent(width_of(bus_bits)).placeIn(buffer, image);
}

void amd_build_cf_buffered_agent(AgentImage& image, std::span<std::byte> buffer, uint8_t bus_bits) {
    coldfire::buffered_agent(width_of(bus_bits)).placeIn(buffer, image);
}

bool amd_test_cf_agents() {
    return coldfire::kWord16.isBuiltBy(amd_build_cf_agent, 16) &&
           coldfire::kBypass16.isBuiltBy(amd_build_cf_bypass_agent, 16) &&
           coldfire::kBypass32.isBuiltBy(amd_build_cf_bypass_agent, 32);
}
