/*
 * Turns memory accesses into text lines on a socket and parses the line that answers each.
 * Everything passes through command, which waits for its answer before returning, so requests and
 * answers stay paired. A refusal comes back as an empty optional, while silence or a closed stream
 * throws.
 */
#include "qtest.h"

#include <cstdio>
#include <stdexcept>

namespace test::qemu {
namespace {

constexpr auto kAnswerTime = std::chrono::seconds(10);
constexpr char kSizes[] = "bwlq";

// Any other width throws here, before a line is sent.
char size_letter(uint32_t bytes) {
    switch (bytes) {
        case 1: return kSizes[0];
        case 2: return kSizes[1];
        case 4: return kSizes[2];
        case 8: return kSizes[3];
        default: throw std::invalid_argument("no access of that width");
    }
}

std::string hex(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

}  // namespace

Qtest::Qtest(const std::string& socket, Clock::time_point deadline) : stream_(socket, deadline) {}

std::optional<std::string> Qtest::command(const std::string& line) {
    stream_.send(line + "\n");
    // One deadline covers the whole answer, so interrupt lines in between do not extend the wait.
    const Clock::time_point deadline = Clock::now() + kAnswerTime;
    for (;;) {
        std::string answer;
        for (int c; (c = stream_.next(deadline)) != '\n';) {
            if (c < 0) throw std::runtime_error("no answer from the emulator to " + line);
            answer += static_cast<char>(c);
        }
        // Interrupt lines come between the answers only when they were asked for.
        if (answer.starts_with("IRQ")) continue;
        // Success without data is an empty string, not an empty optional; write relies on this
        // difference.
        if (answer == "OK") return std::string();
        if (answer.starts_with("OK ")) return answer.substr(3);
        return std::nullopt;
    }
}

std::optional<uint64_t> Qtest::read(uint64_t address, uint32_t bytes) {
    const std::optional<std::string> answer =
        command(std::string("read") + size_letter(bytes) + " " + hex(address));
    if (!answer) return std::nullopt;
    return std::stoull(*answer, nullptr, 16);
}

bool Qtest::write(uint64_t address, uint32_t bytes, uint64_t value) {
    return command(std::string("write") + size_letter(bytes) + " " + hex(address) + " " +
                   hex(value))
        .has_value();
}

Bytes Qtest::readRange(uint64_t address, uint32_t size) {
    const std::optional<std::string> answer = command("read " + hex(address) + " " + hex(size));
    // The data is "0x" and two digits per byte, so 16 bytes need 34 characters. Widening to size_t
    // keeps the doubling from wrapping at 32 bits.
    if (!answer || answer->size() != 2 + 2 * size_t{size}) {
        throw std::runtime_error("the emulator did not read " + hex(address));
    }
    Bytes bytes(size);
    // Digits follow address order, so no byte swapping is needed, unlike in a read of a whole
    // word.
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(std::stoul(answer->substr(2 + 2 * i, 2), nullptr, 16));
    }
    return bytes;
}

void Qtest::writeRange(uint64_t address, const Bytes& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    // Two digits per byte, leading zeros kept: the bytes 0x0A and 0xFF become "0x0aff".
    std::string data = "0x";
    for (const uint8_t byte : bytes) {
        data += kDigits[byte >> 4];
        data += kDigits[byte & 0xF];
    }
    if (!command("write " + hex(address) + " " + hex(bytes.size()) + " " + data)) {
        throw std::runtime_error("the emulator did not write " + hex(address));
    }
}

}  // namespace test::qemu
