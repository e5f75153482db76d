#include "support/cpus/interpreter.h"

#include "support/cpus/cpu.h"

namespace test {

void Interpreter::nameRegisters(const std::string& prefix, std::span<uint32_t> registers) {
    for (size_t i = 0; i < registers.size(); ++i) {
        registers_[prefix + std::to_string(i)] = &registers[i];
    }
}

void Interpreter::run(uint32_t start, uint64_t instruction_limit) {
    for (const auto& [name, value] : registers_) {
        *value = static_cast<uint32_t>(target_.reg(name).value_or(kRegisterGarbage));
    }
    try {
        for (pc_ = start; instruction_limit != 0 && !target_.breaksAt(pc_); --instruction_limit) {
            pc_ = execute(static_cast<uint16_t>(load(pc_, kInstructionBytes)));
        }
    } catch (const Exception&) {
        pc_ = kExceptionVector;
    }
    for (const auto& [name, value] : registers_) target_.setReg(name, *value);
    target_.setReg("pc", pc_);
}

uint32_t Interpreter::load(uint32_t address, uint32_t bytes) {
    if (address % bytes != 0) throw Exception();
    const std::optional<uint64_t> value = target_.read(address, bytes);
    if (!value) throw Exception();
    return static_cast<uint32_t>(*value);
}

void Interpreter::store(uint32_t address, uint32_t bytes, uint32_t value) {
    const uint32_t cut = value & (UINT32_MAX >> (32 - 8 * bytes));
    if (address % bytes != 0 || !target_.write(address, bytes, cut)) throw Exception();
}

uint32_t Interpreter::signExtend(uint32_t value, uint32_t bits) {
    return static_cast<uint32_t>(static_cast<int32_t>(value << (32 - bits)) >> (32 - bits));
}

}  // namespace test
