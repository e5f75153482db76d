// An example host: loads the flash service and has it program an image into a simulated board.
//
//     example_host [image-file]
//
// test::Board stands in for the debugger. It speaks the link (tests/support/host) and answers the
// service's host calls from its simulated chips and CPU (tests/support/board). What is left for
// this file is what a debugger's "program flash" command does: the requests, in their order.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <span>
#include <stdexcept>
#include <string>

#include "support/board/board.h"
#include "support/cpus/cpu.h"

namespace {

using test::Board;
using test::Bytes;
using test::kKiB;

constexpr size_t kBuiltInImageBytes = 100'000;

test::BoardSetup simulated_board() {
    const test::DataSheet chip{.widths = test::Interface::X8X16,
                               .regions = {{4, 16 * kKiB}, {7, 64 * kKiB}},
                               .protection = test::Protection::Advanced,
                               .unlock_bypass = true};
    // The ARM emulator is not to be had on every platform.
    if (!test::can_run(test::Isa::Thumb)) {
        return {.bank = {chip}, .isa = test::Isa::Blackfin, .cpu_string = "blackfin"};
    }
    return {.bank = {chip}, .isa = test::Isa::Thumb, .cpu_string = "ARM7TDMI-S"};
}

Bytes built_in_image() {
    Bytes image;
    for (int line = 0; image.size() < kBuiltInImageBytes; ++line) {
        const std::string text = "Line " + std::to_string(line) + " of the example image\n";
        image.insert(image.end(), text.begin(), text.end());
    }
    image.resize(kBuiltInImageBytes);
    return image;
}

Bytes read_image(const std::string& path, uint32_t flash_bytes) {
    std::error_code failure;
    const uintmax_t size = std::filesystem::file_size(path, failure);
    if (failure) throw std::runtime_error("cannot read " + path + ": " + failure.message());
    if (size == 0) throw std::runtime_error(path + " is empty");
    if (size > flash_bytes) {
        throw std::runtime_error(path + " has " + std::to_string(size) +
                                 " bytes, but the flash holds only " + std::to_string(flash_bytes));
    }
    Bytes image(size);
    std::ifstream file(path, std::ios::binary);
    if (!file.read(reinterpret_cast<char*>(image.data()), static_cast<std::streamsize>(size))) {
        throw std::runtime_error("cannot read " + path);
    }
    return image;
}

void check(const test::Error& error, const char* step, int32_t block) {
    if (!error) return;
    throw std::runtime_error(std::string(step) + " block " + std::to_string(block) +
                             " failed: " + error.text);
}

// First the chips tell what they can, then the database adds what it knows.
void identify_bank(Board& board) {
    const test::Detection detected = board.detect();
    const test::Detection found = board.findChipInDb(detected, {.site = CHIP_DATABASE_DIRECTORY});
    for (const test::Printed& line : board.printed) std::fputs(line.text.c_str(), stdout);
    if (!detected.detected) throw std::runtime_error("no flash chip was found");
    if (!found.algorithms_selected || !found.geometry_selected) {
        throw std::runtime_error("the flash chip is not supported");
    }
    const test::Validity validity = board.driverValid();
    if (!validity.valid) throw std::runtime_error(validity.message);

    std::printf("%u KiB on a %u-bit bus:\n", board.bank.deviceSize() / kKiB,
                board.bank.device_bits);
    for (const auto& [index, region] : board.bank.regions) {
        std::printf("  0x%08" PRIx64 "  %u blocks of %u KiB\n",
                    board.target.setup.flash_base + region.offset, region.block_count,
                    region.block_size / kKiB);
    }
}

// The CRC-32 of a block that holds the data and is erased after it.
uint32_t expected_crc(std::span<const uint8_t> data, size_t block_bytes) {
    constexpr uint32_t kReflectedPolynomial = 0xEDB88320;
    uint32_t crc = UINT32_MAX;
    for (size_t i = 0; i < block_bytes; ++i) {
        crc ^= i < data.size() ? data[i] : UINT8_MAX;
        for (int bit = 0; bit < 8; ++bit) crc = crc >> 1 ^ (crc & 1 ? kReflectedPolynomial : 0);
    }
    return ~crc;
}

void program_block(Board& board, int32_t block, std::span<const uint8_t> data) {
    check(board.erase(block), "erasing", block);

    // The host puts the data into target RAM; the service's agent takes it from there.
    const uint64_t buffer = board.agent_address + board.agentSize();
    board.target.loadRam(buffer, data);
    check(board.copyToFlash(block, buffer, buffer + data.size(), board.blockAddress(block)),
          "programming", block);

    // That the agent ran to its end does not prove that the chips took the data.
    const test::Result<uint64_t> crc = board.blockCrc(block);
    check(crc.error, "verifying", block);
    if (crc.value != expected_crc(data, board.bank.block(block).size)) {
        throw std::runtime_error("block " + std::to_string(block) + " does not verify");
    }
}

void program_image(Board& board, std::span<const uint8_t> image) {
    std::printf("Programming %zu bytes through an agent on the emulated %s\n", image.size(),
                board.cpu_string.c_str());
    const size_t calls_before = board.service.callCount();
    size_t done = 0;
    for (int32_t block = 0; done < image.size(); ++block) {
        const size_t bytes = std::min<size_t>(board.bank.block(block).size, image.size() - done);
        program_block(board, block, image.subspan(done, bytes));
        done += bytes;
        std::printf("  block %2d at 0x%08" PRIx64 ": erased, programmed, verified  %3zu%%\n", block,
                    board.blockAddress(block), done * 100 / image.size());
    }
    std::printf("That took %zu host calls\n", board.service.callCount() - calls_before);
    std::printf("Verified by CRC-32: the flash holds the image\n");
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (argc > 2) throw std::runtime_error("the only argument is an image file");
        Board board(test::Library(JEDECFLASH_LIBRARY), simulated_board());
        board.recording = false;
        // As on a board in use, the boot block is programmed and protected.
        board.target.flash.preload(0, Bytes(kKiB));
        board.target.flash.setLock(0, test::Lock::Dynamic);

        identify_bank(board);
        program_image(board,
                      argc == 2 ? read_image(argv[1], board.bank.deviceSize()) : built_in_image());
        return 0;
    } catch (const std::exception& failure) {
        std::fflush(stdout);
        std::fprintf(stderr, "example_host: %s\n", failure.what());
        return 1;
    }
}
