// The emulator's qtest socket: reads and writes of the physical address space, one line each way.
// The processor does not see these accesses, and they reach the devices as the bus would carry
// them, at the width asked for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "socket_stream.h"
#include "support/chips/bank.h"

namespace test::qemu {

class Qtest {
public:
    Qtest(const std::string& socket, Clock::time_point deadline);

    // Accesses of 1, 2, 4 or 8 bytes, none or false when the emulator refuses them.
    std::optional<uint64_t> read(uint64_t address, uint32_t bytes);
    bool write(uint64_t address, uint32_t bytes, uint64_t value);
    // Whole ranges, for loading buffers and reading back what the flash holds.
    Bytes readRange(uint64_t address, uint32_t size);
    void writeRange(uint64_t address, const Bytes& bytes);

private:
    // Sends one command and gives its answer without the "OK"; none for any other answer.
    // Throws std::runtime_error when none comes in time.
    std::optional<std::string> command(const std::string& line);

    SocketStream stream_;
};

}  // namespace test::qemu
