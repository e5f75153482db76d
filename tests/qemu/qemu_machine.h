// An emulated board behind the board's host calls: memory through qtest, the processor through
// the gdb stub, so that the service's agents run on the emulated ARM core.
#pragma once

#include <cstdint>
#include <map>

#include "emulator.h"
#include "gdb_stub.h"
#include "qtest.h"
#include "support/board/machine.h"

namespace test::qemu {

// Where the board has its flash, and how wide the bus to it is.
struct FlashWindow {
    uint64_t base = 0;
    uint32_t bytes = 0;
    uint32_t bus_bytes = 0;
    bool contains(uint64_t address) const { return address - base < bytes; }
};

class QemuMachine : public Machine {
public:
    // Connects to the emulator, which must outlive it.
    QemuMachine(const Emulator& emulator, const FlashWindow& flash);

    std::optional<uint64_t> read(uint64_t address, uint32_t bytes) override;
    bool write(uint64_t address, uint32_t bytes, uint64_t value) override;
    std::optional<uint64_t> reg(std::string_view name) override;
    bool setReg(std::string_view name, uint64_t value) override;
    bool setBreakpoint(uint32_t id, uint64_t address, uint32_t bits) override;
    void clearBreakpoint(uint32_t id) override;
    std::string run(uint64_t start, uint32_t timeout_ms) override;

    // The emulated board's time passes only while its processor runs, and its flash models time
    // their erases by it. A debugger that waits lets the processor spin for `time` in a loop of
    // its own, which it puts at `spot` in RAM; pc and CPSR are as before afterwards.
    void idle(uint64_t spot, std::chrono::milliseconds time);

    // For the test itself: what the debugger loads and reads back outside of any host call.
    Qtest& memory() { return qtest_; }

private:
    struct Breakpoint {
        uint64_t address = 0;
        uint32_t bytes = 0;
    };

    FlashWindow flash_;
    Qtest qtest_;
    GdbStub gdb_;
    std::map<uint32_t, Breakpoint> breakpoints_;
};

}  // namespace test::qemu
