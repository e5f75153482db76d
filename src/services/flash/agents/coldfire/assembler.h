// ColdFire ISA A, in which only moves come in all three sizes. Operands are source, destination.
#pragma once

#include <optional>

#include "services/flash/agents/code.h"

constexpr uint16_t amd_cf_move_insn(uint32_t source_register, uint32_t source_mode,
                                    uint32_t destination_register, uint32_t destination_mode,
                                    uint8_t bits) {
    return static_cast<uint16_t>(by_width(width_of(bits), 0x1000, 0x3000, 0x2000) |
                                 destination_register << 9 | destination_mode << 6 |
                                 source_mode << 3 | source_register);
}

constexpr uint16_t amd_cf_addq_insn(uint32_t immediate, uint32_t reg, uint32_t mode) {
    return static_cast<uint16_t>(0x5080 | immediate % 8 << 9 | mode << 3 | reg);
}

namespace coldfire {

enum DataReg : uint32_t { d0, d1, d2, d3, d4, d5, d6, d7 };
enum AddressReg : uint32_t { a0, a1, a2, a3, a4, a5, a6 };

// An effective address.
struct Operand {
    enum Mode : uint32_t { Data, Address, Indirect, PostIncrement, Displaced = 5, Indexed };

    constexpr Operand(DataReg r) : reg(r) {}
    constexpr Operand(AddressReg r, Mode m = Address, std::optional<uint16_t> word = {})
        : mode(m), reg(r), extension(word) {}

    Mode mode = Data;
    uint32_t reg = 0;
    std::optional<uint16_t> extension;
};

// (An), (d16,An), (An,Dn.l) and (An)+
constexpr Operand at(AddressReg base) {
    return {base, Operand::Indirect};
}
constexpr Operand at(int16_t offset, AddressReg base) {
    return {base, Operand::Displaced, static_cast<uint16_t>(offset)};
}
constexpr Operand at(AddressReg base, DataReg index) {
    return {base, Operand::Indexed, static_cast<uint16_t>(index << 12 | 0x0800)};
}
constexpr Operand post_increment(AddressReg base) {
    return {base, Operand::PostIncrement};
}

class Assembler : public Code<uint16_t> {
public:
    // A narrow move leaves the upper bits of a data register as they were.
    constexpr void move(Width w, Operand from, Operand to) {
        emit(amd_cf_move_insn(from.reg, from.mode, to.reg, to.mode, 8 * bytes_of(w)));
        extend(from);
        extend(to);
    }
    constexpr void movel(Operand from, Operand to) { move(Width::Word, from, to); }
    constexpr void moveq(int32_t n, DataReg to) { emit(0x7000 | to << 9 | signedField(n, 8)); }

    constexpr void addq(int32_t n, AddressReg to) {
        emit(amd_cf_addq_insn(quick(n), to, Operand::Address));
    }
    constexpr void subq(int32_t n, DataReg from) { operation(0x5180, quick(n), from); }
    constexpr void and_(DataReg from, DataReg to) { operation(0xC080, to, from); }
    constexpr void eor(DataReg from, DataReg to) { operation(0xB180, from, to); }
    constexpr void lsl(int32_t n, DataReg r) { operation(0xE188, quick(n), r); }
    constexpr void lsr(int32_t n, DataReg r) { operation(0xE088, quick(n), r); }
    constexpr void cmp(Operand from, DataReg to) { operation(0xB080, to, from); }
    constexpr void cmpa(AddressReg from, AddressReg to) { operation(0xB1C0, to, from); }
    constexpr void nop() { emit(0x4E71); }

    constexpr void bne(Label to) { branch(0x6600, to); }
    constexpr void bmi(Label to) { branch(0x6B00, to); }
    constexpr void bgt(Label to) { branch(0x6E00, to); }

private:
    // 1 to 8, with 8 written as 0.
    static constexpr uint32_t quick(int32_t n) { return (unsignedField(n - 1, 3) + 1) % 8; }

    constexpr void extend(Operand operand) {
        if (operand.extension) emit(*operand.extension);
    }
    constexpr void operation(uint32_t op, uint32_t field, Operand operand) {
        emit(op | field << 9 | operand.mode << 3 | operand.reg);
        extend(operand);
    }
    constexpr void branch(uint32_t op, Label to) { emit(op | signedField(distanceTo(to) - 2, 8)); }
};

}  // namespace coldfire
