// What the board's host calls reach on the target: its memory, registers, breakpoints and
// processor. The simulated board answers from its own Target; a test may put another target, such
// as an emulator, behind the same host calls.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace test {

class Machine {
public:
    virtual ~Machine() = default;

    // Accesses of 1, 2, 4 or 8 bytes in the target's byte order; none, or false, when the bus
    // fails.
    virtual std::optional<uint64_t> read(uint64_t address, uint32_t bytes) = 0;
    virtual bool write(uint64_t address, uint32_t bytes, uint64_t value) = 0;

    // Names as the service sends them, in any case. None, or false, for a register that the
    // processor does not have.
    virtual std::optional<uint64_t> reg(std::string_view name) = 0;
    virtual bool setReg(std::string_view name, uint64_t value) = 0;

    // `id` is the host's, unique while the breakpoint is set; `bits` the width of the instruction.
    virtual bool setBreakpoint(uint32_t id, uint64_t address, uint32_t bits) = 0;
    virtual void clearBreakpoint(uint32_t id) = 0;

    // Runs from `start` until a breakpoint, or until `timeout_ms` have passed, when the processor
    // is halted where it is. Gives the text of the failure when it could not be run, else empty.
    virtual std::string run(uint64_t start, uint32_t timeout_ms) = 0;
};

}  // namespace test
