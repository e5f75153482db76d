// The simulated hardware: RAM, one flash bank, and a halted processor with registers and
// breakpoints.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "support/chips/bank.h"

namespace test {

enum class Isa { None, Mips, PowerPc, ColdFire, Thumb, Blackfin, SuperH, A64 };

struct BoardSetup {
    BankWiring bank{};
    uint64_t flash_base = 0x1000'0000;
    // A bus that ignores the address lines above the flash shows it this many times in a row.
    uint32_t flash_images = 1;
    bool big_endian = false;
    // What executes agents, and what the debugger calls it.
    Isa isa = Isa::None;
    std::string cpu_string{};
    uint64_t ram_base = 0x2000'0000;
    uint32_t ram_bytes = 256 * kKiB;
};

class Target {
public:
    explicit Target(const BoardSetup& setup);

    const BoardSetup setup;
    Bank flash;
    Bytes ram;
    // Read-only 32-bit registers of the memory controller and the like, by address.
    std::map<uint64_t, uint32_t> peripherals;
    // Addresses by breakpoint id.
    std::map<uint32_t, uint64_t> breakpoints;

    // Accesses of 1, 2, 4 or 8 bytes in the target's byte order; they fail where nothing is mapped.
    std::optional<uint64_t> read(uint64_t address, uint32_t bytes);
    bool write(uint64_t address, uint32_t bytes, uint64_t value);
    // Throws std::out_of_range when the range is not all RAM.
    void loadRam(uint64_t address, std::span<const uint8_t> bytes);

    // Names ignore case. A register that was never written holds nothing.
    std::optional<uint64_t> reg(std::string_view name) const;
    void setReg(std::string_view name, uint64_t value);

    bool breaksAt(uint64_t address) const;

    // The reset button: chips back to read mode, registers and breakpoints forgotten.
    void reset();

private:
    std::string canonical(std::string_view name) const;
    bool inRam(uint64_t address, uint64_t bytes) const;
    bool inFlash(uint64_t address) const {
        return address - setup.flash_base < uint64_t{flash.size()} * setup.flash_images;
    }
    uint32_t flashOffset(uint64_t address) const {
        return static_cast<uint32_t>((address - setup.flash_base) % flash.size());
    }

    std::map<std::string, uint64_t> registers_;
};

}  // namespace test
