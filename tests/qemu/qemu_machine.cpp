#include "qemu_machine.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <string>

namespace test::qemu {
namespace {

constexpr auto kStartTime = std::chrono::seconds(10);
// An agent on the emulator ends in milliseconds; one that waits longer waits for good.
constexpr uint32_t kLongestRunMs = 5000;

// The stub's numbers of the ARM core registers that the service names.
constexpr uint32_t kPc = 15;
constexpr uint32_t kCpsr = 25;
// ARM state, supervisor mode, interrupts masked; and a branch to itself in ARM code.
constexpr uint32_t kQuietCpsr = 0xD3;
constexpr uint32_t kBranchToItself = 0xEAFF'FFFE;

std::optional<uint32_t> register_number(std::string_view name) {
    std::string lower(name);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "sp") return 13;
    if (lower == "lr") return 14;
    if (lower == "pc") return kPc;
    if (lower == "cpsr") return kCpsr;
    if (lower.size() < 2 || lower.size() > 3 || lower[0] != 'r' ||
        !std::all_of(lower.begin() + 1, lower.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    const uint32_t number = static_cast<uint32_t>(std::stoul(lower.substr(1)));
    if (number > kPc) return std::nullopt;
    return number;
}

}  // namespace

QemuMachine::QemuMachine(const Emulator& emulator, const FlashWindow& flash)
    : flash_(flash),
      qtest_(emulator.qtestSocket(), Clock::now() + kStartTime),
      gdb_(emulator.gdbSocket(), Clock::now() + kStartTime) {}

// The emulated flash answers a read narrower than its bus with the byte it means in every lane,
// where a real bus would carry the whole word and the processor take its lane. So the flash is
// read a bus word at a time, and the lanes asked for are taken from the words.
std::optional<uint64_t> QemuMachine::read(uint64_t address, uint32_t bytes) {
    if (!flash_.contains(address)) return qtest_.read(address, bytes);
    const uint32_t bus = flash_.bus_bytes;
    uint64_t value = 0;
    std::optional<uint64_t> word;
    uint64_t word_address = 0;
    for (uint32_t i = bytes; i-- > 0;) {
        const uint64_t byte_address = address + i;
        if (!word || byte_address / bus * bus != word_address) {
            word_address = byte_address / bus * bus;
            word = qtest_.read(word_address, bus);
            if (!word) return std::nullopt;
        }
        value = value << 8 | (*word >> 8 * (byte_address - word_address) & 0xFF);
    }
    return value;
}

bool QemuMachine::write(uint64_t address, uint32_t bytes, uint64_t value) {
    return qtest_.write(address, bytes, value);
}

std::optional<uint64_t> QemuMachine::reg(std::string_view name) {
    const std::optional<uint32_t> number = register_number(name);
    if (!number) return std::nullopt;
    return gdb_.reg(*number);
}

bool QemuMachine::setReg(std::string_view name, uint64_t value) {
    const std::optional<uint32_t> number = register_number(name);
    return number && gdb_.setReg(*number, static_cast<uint32_t>(value));
}

bool QemuMachine::setBreakpoint(uint32_t id, uint64_t address, uint32_t bits) {
    const Breakpoint breakpoint{address, bits / 8};
    if (!gdb_.insertBreakpoint(breakpoint.address, breakpoint.bytes)) return false;
    breakpoints_[id] = breakpoint;
    return true;
}

void QemuMachine::clearBreakpoint(uint32_t id) {
    const auto breakpoint = breakpoints_.find(id);
    if (breakpoint == breakpoints_.end()) return;
    gdb_.removeBreakpoint(breakpoint->second.address, breakpoint->second.bytes);
    breakpoints_.erase(breakpoint);
}

void QemuMachine::idle(uint64_t spot, std::chrono::milliseconds time) {
    const std::optional<uint32_t> pc = gdb_.reg(kPc);
    const std::optional<uint32_t> cpsr = gdb_.reg(kCpsr);
    if (!pc || !cpsr || !qtest_.write(spot, sizeof kBranchToItself, kBranchToItself)) {
        throw std::runtime_error("the processor cannot be parked");
    }
    gdb_.setReg(kCpsr, kQuietCpsr);
    gdb_.setReg(kPc, static_cast<uint32_t>(spot));
    gdb_.run(time);
    gdb_.setReg(kCpsr, *cpsr);
    gdb_.setReg(kPc, *pc);
}

std::string QemuMachine::run(uint64_t start, uint32_t timeout_ms) {
    if (!gdb_.setReg(kPc, static_cast<uint32_t>(start)))
        return "The processor took no start address";
    const uint32_t limit = std::min(timeout_ms, kLongestRunMs);
    if (!gdb_.run(std::chrono::milliseconds(limit))) return "The emulator has ended";
    return {};
}

}  // namespace test::qemu
