// A byte array field, written and read by the library and by bare loops over the same text.
#include <benchmark/benchmark.h>

#include <charconv>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "services/flash/interface/flashdriver_records.h"
#include "shared/stp_transport/stp_message.h"
#include "support/host/fields.h"
#include "support/host/packet.h"

namespace {

// The sizes become part of the benchmark names, such as decode/65536, by which main.cpp looks the
// times up; a name it does not find makes it throw.
constexpr int64_t kSmall = 64 * 1024;
constexpr int64_t kLarge = 1024 * 1024;
constexpr uint32_t kHeaderBytes = 44;
constexpr size_t kLongestElement = std::string_view("0xff ").size();

std::vector<uint8_t> random_bytes(size_t count) {
    // The seed is fixed, so every run measures the same bytes.
    std::mt19937 random(1);
    std::vector<uint8_t> bytes(count);
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
    return bytes;
}

char* write_elements(const std::vector<uint8_t>& bytes, char* out) {
    for (const uint8_t byte : bytes) {
        *out++ = '0';
        *out++ = 'x';
        // Two places are enough, since a byte has at most two hex digits. There is no leading
        // zero: 5 becomes "0x5 " and 255 becomes "0xff ".
        out = std::to_chars(out, out + 2, byte, 16).ptr;
        *out++ = ' ';
    }
    return out;
}

std::string elements_text(const std::vector<uint8_t>& bytes) {
    // Sized for the longest case, then cut to what was written: the bytes 5 and 255 reserve ten
    // characters and keep nine.
    std::string text(bytes.size() * kLongestElement, '\0');
    text.resize(write_elements(bytes, text.data()) - text.data());
    return text;
}

void expect_same(std::span<const uint8_t> decoded, const std::vector<uint8_t>& bytes) {
    if (!std::ranges::equal(decoded, bytes)) throw std::runtime_error("the array decoded wrongly");
}

STPMessage encoded(const FlashDriver_u8_array& array) {
    STPMessage message = STPMessage::named("");
    FlashDriver_u8_array_encode(array, message);
    return message;
}

void encode(benchmark::State& state) {
    const std::vector<uint8_t> bytes = random_bytes(state.range(0));
    const auto array = FlashDriver_u8_array::copyOf(bytes);
    // Checked once, outside the timed loop. The text is searched for, not compared, because the
    // message may hold more than the elements.
    if (encoded(array).content().find(elements_text(bytes)) == std::string_view::npos) {
        throw std::runtime_error("the array encoded wrongly");
    }
    for ([[maybe_unused]] auto _ : state) benchmark::DoNotOptimize(encoded(array));
}
BENCHMARK(encode)->Arg(kSmall)->Arg(kLarge);

void bare_to_chars(benchmark::State& state) {
    const std::vector<uint8_t> bytes = random_bytes(kSmall);
    std::string text = elements_text(bytes);
    for ([[maybe_unused]] auto _ : state) {
        benchmark::DoNotOptimize(write_elements(bytes, text.data()));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(bare_to_chars);

// Includes the copy that a received packet goes through.
void decode(benchmark::State& state) {
    const std::vector<uint8_t> bytes = random_bytes(state.range(0));
    const std::string packet =
        test::Packet{.body = test::Fields().counted("a", bytes).text()}.bytes();
    FlashDriver_u8_array array;
    for ([[maybe_unused]] auto _ : state) {
        STPMessage message(packet.data(), kHeaderBytes, packet.size() - kHeaderBytes);
        STPAsciiScope outer = 0;
        message.parseNamedStructStart(outer, "a");
        // Emptied in each round, so that no round starts with the elements of the one before.
        array = {};
        FlashDriver_u8_array_decode(array, message);
    }
    expect_same(array.elements(), bytes);
}
BENCHMARK(decode)->Arg(kSmall)->Arg(kLarge);

void bare_from_chars(benchmark::State& state) {
    const std::vector<uint8_t> bytes = random_bytes(kSmall);
    const std::string text = elements_text(bytes);
    std::vector<uint8_t> decoded(bytes.size());
    for ([[maybe_unused]] auto _ : state) {
        const char* next = text.data();
        for (uint8_t& byte : decoded) {
            // from_chars takes no "0x", so two characters are skipped before the digits and one
            // space after them. In "0x5 0xff " the first element is read at offset 2 and leaves
            // next at 4, where the second begins.
            next = std::from_chars(next + 2, text.data() + text.size(), byte, 16).ptr + 1;
        }
        benchmark::ClobberMemory();
    }
    expect_same(decoded, bytes);
}
BENCHMARK(bare_from_chars);

}  // namespace
