// The emulator's gdb stub, spoken as a debugger speaks it: registers by number, hardware
// breakpoints, continue, and an interrupt when a run takes too long.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "socket_stream.h"

namespace test::qemu {

class GdbStub {
public:
    // Asks for the target description, without which the stub answers no single register.
    GdbStub(const std::string& socket, Clock::time_point deadline);

    // 32-bit registers by the stub's numbering; none, or false, when it refuses.
    std::optional<uint32_t> reg(uint32_t number);
    bool setReg(uint32_t number, uint32_t value);
    bool insertBreakpoint(uint64_t address, uint32_t bytes);
    bool removeBreakpoint(uint64_t address, uint32_t bytes);
    // Continues and waits for the stop; halts the processor after `limit`. False when it stopped
    // for good (the emulator ended).
    bool run(std::chrono::milliseconds limit);

private:
    // Sends a packet and gives the body of the answer. Throws std::runtime_error when the stub
    // does not answer in time.
    std::string exchange(const std::string& body);
    void sendPacket(const std::string& body);
    // The body of the next packet, or none when none came before `deadline`.
    std::optional<std::string> receivePacket(Clock::time_point deadline);

    SocketStream stream_;
};

}  // namespace test::qemu
