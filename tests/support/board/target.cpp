/*
 * Simulates the hardware behind the host calls. An access tries the flash first, then RAM, and a
 * read tries the peripherals last; what none of them covers fails. The constant setup gives the
 * base addresses and the byte order for all of this. Registers live in a map under canonical
 * names, which reading and writing share. A reset affects the flash, breakpoints and registers,
 * while RAM and peripherals keep their contents.
 */
#include "support/board/target.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace test {
namespace {

constexpr uint8_t kPowerOnRam = 0xCD;
// Supervisor mode, ARM state, interrupts masked.
constexpr uint64_t kResetCpsr = 0xD3;

std::string lower_case(std::string_view name) {
    std::string result(name);
    // std::tolower is undefined for a negative char other than EOF, hence the cast to unsigned
    // char.
    for (char& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

}  // namespace

// The flash and RAM are built from the member setup, which must therefore stay declared before
// them.
Target::Target(const BoardSetup& target_setup)
    : setup(target_setup), flash(setup.bank, setup.big_endian), ram(setup.ram_bytes, kPowerOnRam) {
    reset();
}

bool Target::inRam(uint64_t address, uint64_t bytes) const {
    // Testing the size first keeps the subtraction from wrapping. An address below the base wraps
    // to a huge offset and fails. In 0x100 bytes of RAM, 4 bytes fit at offset 0xFC but not at
    // 0xFD.
    return bytes <= ram.size() && address - setup.ram_base <= ram.size() - bytes;
}

std::optional<uint64_t> Target::read(uint64_t address, uint32_t bytes) {
    if (inFlash(address)) return flash.read(flashOffset(address), bytes);
    if (inRam(address, bytes)) {
        return load_number({&ram[address - setup.ram_base], bytes}, setup.big_endian);
    }
    const auto peripheral = peripherals.find(address);
    // A peripheral answers just at its exact address and for 4 bytes.
    if (peripheral == peripherals.end() || bytes != sizeof(uint32_t)) return std::nullopt;
    return peripheral->second;
}

// A flash write counts as done whatever the chips make of it. Peripherals are not looked up, so
// writing to one fails.
bool Target::write(uint64_t address, uint32_t bytes, uint64_t value) {
    if (inFlash(address)) {
        flash.write(flashOffset(address), bytes, value);
    } else if (inRam(address, bytes)) {
        store_number({&ram[address - setup.ram_base], bytes}, value, setup.big_endian);
    } else {
        return false;
    }
    return true;
}

void Target::loadRam(uint64_t address, std::span<const uint8_t> bytes) {
    if (!inRam(address, bytes.size())) throw std::out_of_range("not in the target's RAM");
    std::copy(bytes.begin(), bytes.end(), ram.data() + (address - setup.ram_base));
}

std::string Target::canonical(std::string_view name) const {
    const std::string lower = lower_case(name);
    // On PowerPC the stack pointer is r1, so both names must reach the same entry.
    return lower == "sp" && setup.isa == Isa::PowerPc ? "r1" : lower;
}

std::optional<uint64_t> Target::reg(std::string_view name) const {
    const auto entry = registers_.find(canonical(name));
    if (entry == registers_.end()) return std::nullopt;
    return entry->second;
}

void Target::setReg(std::string_view name, uint64_t value) {
    registers_[canonical(name)] = value;
}

bool Target::breaksAt(uint64_t address) const {
    return std::any_of(breakpoints.begin(), breakpoints.end(),
                       [&](const auto& breakpoint) { return breakpoint.second == address; });
}

void Target::reset() {
    flash.reset();
    breakpoints.clear();
    // Replaces the whole map, which leaves cpsr as the one register that can be read before it is
    // written.
    registers_ = {{"cpsr", kResetCpsr}};
}

}  // namespace test
