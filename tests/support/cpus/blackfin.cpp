// Blackfin, with its hardware loop 0. Registers are named by group (data, pointer, loop) and
// number.
#include <array>

#include "support/cpus/interpreter.h"

namespace test {
namespace {

class Blackfin : public Interpreter {
public:
    explicit Blackfin(Target& target) : Interpreter(target) {
        nameRegisters("r", r_);
        nameRegisters("p", p_);
    }

private:
    uint32_t execute(uint16_t instruction) override {
        const bool loop_end = count_ != 0 && pc_ == bottom_;
        if ((instruction & 0xFC00) == 0x1000) {  // IF !CC JUMP
            if (loop_end) throw Exception();
            return cc_ ? pc_ + kInstructionBytes : pc_ + 2 * signExtend(instruction, 10);
        }
        compute(instruction);
        return loop_end && --count_ != 0 ? top_ : pc_ + kInstructionBytes;
    }

    void compute(uint16_t instruction) {
        const auto is = [&](uint16_t mask, uint16_t bits) { return (instruction & mask) == bits; };
        const uint32_t low = instruction & 7;
        const uint32_t middle = instruction >> 3 & 7;
        const uint32_t high = instruction >> 6 & 7;

        if (instruction == 0x0000 || instruction == 0x0024) return;  // NOP, SSYNC
        if (is(0xF000, 0x3000)) {                                    // reg = reg
            registerAt(instruction >> 9 & 7, middle) = registerAt(high, low);
        } else if (is(0xFFC0, 0x9100)) {  // Dreg = [Preg]
            r_[low] = load(pointer(middle), 4);
        } else if (is(0xFFC0, 0x9500)) {  // Dreg = W[Preg] (Z)
            r_[low] = load(pointer(middle), 2);
        } else if (is(0xFFC0, 0x9400)) {  // Dreg = W[Preg++] (Z)
            r_[low] = load(pointer(middle), 2);
            pointer(middle) += 2;
        } else if (is(0xFFC0, 0x9700)) {  // W[Preg] = Dreg
            store(pointer(middle), 2, r_[low]);
        } else if (is(0xFC00, 0x6400)) {  // Dreg += imm7
            r_[low] += signExtend(instruction >> 3, 7);
        } else if (is(0xFC00, 0x6C00)) {  // Preg += imm7
            pointer(low) += signExtend(instruction >> 3, 7);
        } else if (is(0xFFC0, 0x0800)) {  // CC = Dreg == Dreg
            cc_ = r_[low] == r_[middle];
        } else if (is(0xFE00, 0x5800)) {  // Dreg = Dreg ^ Dreg
            r_[high] = r_[low] ^ r_[middle];
        } else if (is(0xFE00, 0x5E00)) {  // Preg = Preg + (Preg << 2)
            pointer(high) = pointer(low) + (pointer(middle) << 2);
        } else if (is(0xFFC0, 0x4340)) {  // Dreg = Dreg.B (Z)
            r_[low] = r_[middle] & 0xFF;
        } else if (is(0xFF00, 0x4E00)) {  // Dreg >>= uimm5
            r_[low] >>= instruction >> 3 & 0x1F;
        } else {
            throw Exception();
        }
    }

    uint32_t& pointer(uint32_t number) {
        if (number >= p_.size()) throw Exception();
        return p_[number];
    }

    uint32_t& registerAt(uint32_t group, uint32_t number) {
        enum { kData = 0, kPointer = 1, kLoop = 6 };
        if (group == kData) return r_[number];
        if (group == kPointer) return pointer(number);
        const std::array loop{&count_, &top_, &bottom_};
        if (group != kLoop || number >= loop.size()) throw Exception();
        return *loop[number];
    }

    std::array<uint32_t, 8> r_{};
    std::array<uint32_t, 6> p_{};
    uint32_t count_ = 0;
    uint32_t top_ = 0;
    uint32_t bottom_ = 0;
    bool cc_ = false;
};

}  // namespace

void run_blackfin(Target& target, uint32_t start, uint64_t instruction_limit) {
    Blackfin(target).run(start, instruction_limit);
}

}  // namespace test
