// What the two interpreted processors share. Each knows only the instructions that agents use, all
// of them 16 bits long, and takes an exception on any other.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>

#include "support/board/target.h"

namespace test {

class Interpreter {
public:
    explicit Interpreter(Target& target) : target_(target) {}
    virtual ~Interpreter() = default;

    void run(uint32_t start, uint64_t instruction_limit);

protected:
    struct Exception {};

    // The registers "<prefix>0" and so on are these, for the length of a run.
    void nameRegisters(const std::string& prefix, std::span<uint32_t> registers);
    // Executes the instruction at pc_ and gives the address of the next.
    virtual uint32_t execute(uint16_t instruction) = 0;

    uint32_t load(uint32_t address, uint32_t bytes);
    void store(uint32_t address, uint32_t bytes, uint32_t value);
    static uint32_t signExtend(uint32_t value, uint32_t bits);

    static constexpr uint32_t kInstructionBytes = 2;
    uint32_t pc_ = 0;

private:
    Target& target_;
    std::map<std::string, uint32_t*> registers_;
};

void run_superh(Target& target, uint32_t start, uint64_t instruction_limit);
void run_blackfin(Target& target, uint32_t start, uint64_t instruction_limit);

}  // namespace test
