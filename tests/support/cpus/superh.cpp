// SuperH, decoded by the four nibbles of an instruction: operation, Rn, Rm, variant.
#include <array>

#include "support/cpus/interpreter.h"

namespace test {
namespace {

class SuperH : public Interpreter {
public:
    explicit SuperH(Target& target) : Interpreter(target) { nameRegisters("r", r_); }

private:
    uint32_t execute(uint16_t instruction) override {
        const auto is = [&](uint16_t mask, uint16_t bits) { return (instruction & mask) == bits; };
        uint32_t& rn = r_[instruction >> 8 & 0xF];
        uint32_t& rm = r_[instruction >> 4 & 0xF];
        const uint32_t immediate = signExtend(instruction, 8);

        if (is(0xFD00, 0x8900)) {  // bt, bf
            const bool wanted = is(0xFF00, 0x8900);
            if (t_ == wanted) return pc_ + 4 + 2 * immediate;
        } else if (is(0xF000, 0xE000)) {  // mov #imm,Rn
            rn = immediate;
        } else if (is(0xF000, 0x7000)) {  // add #imm,Rn
            rn += immediate;
        } else if (is(0xF0FF, 0x4015)) {  // cmp/pl Rn
            t_ = static_cast<int32_t>(rn) > 0;
        } else if (instruction != 0x0009) {  // nop
            twoRegisters(instruction & 0xF00F, rn, rm);
        }
        return pc_ + kInstructionBytes;
    }

    void twoRegisters(uint16_t operation, uint32_t& rn, uint32_t& rm) {
        const uint32_t bytes = 1u << (operation & 3);
        const auto load_signed = [&](uint32_t at) {
            return signExtend(load(at, bytes), 8 * bytes);
        };
        switch (operation) {
            case 0x2001:  // mov.w Rm,@Rn
            case 0x2002: store(rn, bytes, rm); break;
            case 0x0005:  // mov.w Rm,@(R0,Rn)
            case 0x0006: store(r_[0] + rn, bytes, rm); break;
            case 0x6001:  // mov.w @Rm,Rn
            case 0x6002: rn = load_signed(rm); break;
            case 0x000D:  // mov.w @(R0,Rm),Rn
            case 0x000E: rn = load_signed(r_[0] + rm); break;
            case 0x6005:  // mov.w @Rm+,Rn
            case 0x6006:
                rn = load_signed(rm);
                if (&rn != &rm) rm += bytes;
                break;
            case 0x6003: rn = rm; break;        // mov
            case 0x300C: rn += rm; break;       // add
            case 0x3008: rn -= rm; break;       // sub
            case 0x2009: rn &= rm; break;       // and
            case 0x3000: t_ = rn == rm; break;  // cmp/eq
            case 0x3002: t_ = rn >= rm; break;  // cmp/hs
            default: throw Exception();
        }
    }

    std::array<uint32_t, 16> r_{};
    bool t_ = false;
};

}  // namespace

void run_superh(Target& target, uint32_t start, uint64_t instruction_limit) {
    SuperH(target).run(start, instruction_limit);
}

}  // namespace test
