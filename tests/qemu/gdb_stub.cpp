/*
 * Frames debugger requests as checksummed packets on one socket and decodes the replies. The
 * register and breakpoint calls each go through exchange, which sends one packet and blocks for
 * its answer, so a request must finish before the next starts. A run instead waits for a stop
 * reply under the caller's own limit.
 */
#include "gdb_stub.h"

#include <cstdio>
#include <stdexcept>

namespace test::qemu {
namespace {

constexpr auto kAnswerTime = std::chrono::seconds(10);
constexpr char kInterrupt = '\x03';
constexpr char kAcknowledge = '+';

// The stub sends register contents in the target's byte order, a little-endian one here.
std::string little_endian_hex(uint32_t value) {
    char text[12];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x", value & 0xFF, value >> 8 & 0xFF,
                  value >> 16 & 0xFF, value >> 24);
    return text;
}

std::string hex(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
    return text;
}

}  // namespace

GdbStub::GdbStub(const std::string& socket, Clock::time_point deadline)
    : stream_(socket, deadline) {
    exchange("qSupported:xmlRegisters=arm");
    exchange("qXfer:features:read:target.xml:0,fff");
}

// The checksum is the sum of the body's bytes modulo 256 as two hex digits: the body "c" (0x63)
// travels as "$c#63".
void GdbStub::sendPacket(const std::string& body) {
    unsigned sum = 0;
    for (const char c : body) sum += static_cast<unsigned char>(c);
    char checksum[4];
    std::snprintf(checksum, sizeof checksum, "%02x", sum & 0xFF);
    stream_.send("$" + body + "#" + checksum);
}

std::optional<std::string> GdbStub::receivePacket(Clock::time_point deadline) {
    int c;
    // Skips whatever precedes a packet, such as the stub's "+" for the request just sent.
    do {
        c = stream_.next(deadline);
        if (c < 0) return std::nullopt;
    } while (c != '$');
    std::string body;
    while ((c = stream_.next(deadline)) != '#') {
        if (c < 0) return std::nullopt;
        body += static_cast<char>(c);
    }
    for (int digit = 0; digit < 2; ++digit) {
        if (stream_.next(deadline) < 0) return std::nullopt;
    }
    stream_.send(std::string(1, kAcknowledge));
    return body;
}

std::string GdbStub::exchange(const std::string& body) {
    sendPacket(body);
    const std::optional<std::string> answer = receivePacket(Clock::now() + kAnswerTime);
    if (!answer) throw std::runtime_error("no answer from the gdb stub to " + body);
    return *answer;
}

std::optional<uint32_t> GdbStub::reg(uint32_t number) {
    const std::string answer = exchange("p" + hex(number));
    // A register is exactly eight hex digits; an error such as "E14" or an empty reply fails this
    // test.
    if (answer.size() != 8 || answer.find_first_not_of("0123456789abcdefABCDEF") != answer.npos) {
        return std::nullopt;
    }
    uint32_t value = 0;
    // Starts at the last byte, the most significant one: "78563412" gives 0x12345678.
    for (int byte = 3; byte >= 0; --byte) {
        value =
            value << 8 | static_cast<uint32_t>(std::stoul(answer.substr(2 * byte, 2), nullptr, 16));
    }
    return value;
}

bool GdbStub::setReg(uint32_t number, uint32_t value) {
    return exchange("P" + hex(number) + "=" + little_endian_hex(value)) == "OK";
}

bool GdbStub::insertBreakpoint(uint64_t address, uint32_t bytes) {
    return exchange("Z1," + hex(address) + "," + hex(bytes)) == "OK";
}

bool GdbStub::removeBreakpoint(uint64_t address, uint32_t bytes) {
    return exchange("z1," + hex(address) + "," + hex(bytes)) == "OK";
}

bool GdbStub::run(std::chrono::milliseconds limit) {
    // Continuing has no immediate answer; the next packet is the stop itself, hence no exchange
    // here.
    sendPacket("c");
    std::optional<std::string> stop = receivePacket(Clock::now() + limit);
    if (!stop) {
        // The interrupt is a bare byte outside any packet, and the halt it causes is reported by
        // an ordinary stop reply.
        stream_.send(std::string(1, kInterrupt));
        stop = receivePacket(Clock::now() + kAnswerTime);
        if (!stop) throw std::runtime_error("the processor did not halt");
    }
    // T and S replies report a halted processor; any other reply, such as W for an exit, gives
    // false.
    return stop->starts_with('T') || stop->starts_with('S');
}

}  // namespace test::qemu
