#include "services/flash/agents/catalogue.h"
#include "services/flash/agents/thumb/assembler.h"

namespace thumb {
namespace {

constexpr Reg buffer = r1, flash = r3, u1 = r2, u2 = r4, unlock1 = r5, unlock2 = r7, program = r0;
constexpr HighReg buffer_end = r8;

enum class Polling { Data, Status };

constexpr void advance(Assembler& code, Width w, Label next) {
    code.adds(buffer, bytes_of(w));
    code.adds(flash, bytes_of(w));
    code.cmp(buffer, buffer_end);
    code.bmi(next);
}

constexpr void program_and_poll(Assembler& code, Width w, Reg data, Reg seen) {
    code.ldr(w, data, buffer);
    code.str(w, data, flash);
    const auto poll = code.label();
    code.ldr(w, seen, flash);
    code.cmp(seen, data);
    code.bne(poll);
}

constexpr Assembler word_agent(Width w) {
    // Two low registers are needed and one is free, so the program command waits in a high one.
    constexpr Reg data = r6, seen = r0;
    constexpr HighReg saved_program = r12;

    Assembler code;
    code.mov(saved_program, program);
    const auto next = code.label();
    code.str(w, unlock1, u1);
    code.str(w, unlock2, u2);
    code.strVia(seen, w, saved_program, u1);
    program_and_poll(code, w, data, seen);
    advance(code, w, next);
    code.halt();
    return code;
}

constexpr Assembler bypass_agent(Width w) {
    constexpr HighReg enter_bypass = r9, exit1 = r10, exit2 = r11;
    constexpr Reg data = r6, seen = unlock1;

    Assembler code;
    code.str(w, unlock1, u1);
    code.str(w, unlock2, u2);
    code.strVia(data, w, enter_bypass, u1);

    const auto next = code.label();
    code.str(w, program, flash);
    program_and_poll(code, w, data, seen);
    advance(code, w, next);

    code.strVia(data, w, exit1, u1);
    code.strVia(data, w, exit2, u1);
    code.halt();
    return code;
}

constexpr Assembler buffered_agent(Width w, Polling polling) {
    constexpr Reg read_status = r6;
    constexpr HighReg ready = r9, confirm = r10, buffer_bytes = r11, count = r12, load_buffer = r14;
    // These reuse the registers of inputs, which are kept in the scratch words at sp.
    constexpr Reg data = r0, seen = unlock1, offset = read_status, ignored = u1;
    constexpr int32_t kSavedU1 = 0, kSavedUnlock1 = 4, kSavedReadStatus = 8;

    Assembler code;
    code.strSp(u1, kSavedU1);
    code.strSp(unlock1, kSavedUnlock1);
    if (polling == Polling::Status) code.strSp(read_status, kSavedReadStatus);

    const auto next = code.label();
    code.ldrSp(u1, kSavedU1);
    code.ldrSp(unlock1, kSavedUnlock1);
    code.str(w, unlock1, u1);
    code.str(w, unlock2, u2);
    code.strVia(seen, w, load_buffer, flash);
    code.strVia(seen, w, count, flash);
    code.movs(offset, 0);

    const auto copy = code.label();
    code.ldr(w, data, buffer, offset);
    code.str(w, data, flash, offset);
    code.adds(offset, bytes_of(w));
    code.cmp(offset, buffer_bytes);
    code.blo(copy);
    code.strVia(seen, w, confirm, flash);

    if (polling == Polling::Status) {
        code.ldrSp(read_status, kSavedReadStatus);
        code.mov(data, ready);
        // At this buffer, since the next may lie beyond the end of the flash. Each read asks for
        // the status again: some chips answer one read per request.
        const auto poll = code.label();
        code.str(w, read_status, u1);
        code.ldr(w, seen, flash);
        code.ands(seen, data);
        code.cmp(seen, data);
        code.bne(poll);
    } else {
        code.subs(offset, bytes_of(w));
        code.movs(ignored, kIgnoredPolls);
        const auto ignore = code.label();
        code.ldr(w, seen, flash, offset);
        code.subs(ignored, 1);
        code.bne(ignore);
        const auto poll = code.label();
        code.ldr(w, seen, flash, offset);
        code.cmp(seen, data);
        code.bne(poll);
    }

    code.add(buffer, buffer_bytes);
    code.add(flash, buffer_bytes);
    code.cmp(buffer, buffer_end);
    code.bmi(next);
    code.halt();
    return code;
}

constexpr auto kWord8 = word_agent(Width::Byte);
constexpr auto kWord16 = word_agent(Width::Half);
constexpr auto kBypass32 = bypass_agent(Width::Word);
constexpr auto kStatusPolling16 = buffered_agent(Width::Half, Polling::Status);

}  // namespace

constinit const AgentImage kAmdBypass32 = kBypass32.image();
constinit const AgentImage kAmdStatusPolling16 = kStatusPolling16.image();

}  // namespace thumb

void amd_build_thumb_agent(AgentImage& image, std::span<std::byte> buffer, uint8_t bus_bits) {
    thumb::word_agent(width_of(bus_bits)).placeIn(buffer, image);
}

void amd_build_thumb_buffered_agent(AgentImage& image, std::span<std::byte> buffer,
                                    uint8_t bus_bits) {
    thumb::buffered_agent(width_of(bus_bits), thumb::Polling::Data).placeIn(buffer, image);
}

bool amd_test_thumb_agent() {
    return thumb::kWord8.isBuiltBy(amd_build_thumb_agent, 8) &&
           thumb::kWord16.isBuiltBy(amd_build_thumb_agent, 16);
}
