// The service on an emulator's own flash models and processors, driven as a debugger drives a
// board: memory through the emulator's qtest socket, the processor through its gdb stub. Nobody
// here wrote these models, so they catch what our chip models share with our service.
#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <thread>

#include "qemu_machine.h"
#include "support/flash_fixture.h"
#include "support/temp_dir.h"
#include "with_emulator.h"

namespace test::qemu {
namespace {

constexpr uint32_t kMiB = 1024 * kKiB;
// What the debugger tells of the board's RAM: room for the agents, the buffers and a spot to
// park the processor at.
constexpr uint32_t kRamBytes = 64 * kKiB;

// The suite's chip database, by the ids that the emulated chips answer. Their query tables give
// the rest; an entry found shows in the erase time-out that the host is told.
constexpr char kDatabase[] = R"(
jedec_chips {
    vexpress { name = "vexpress-a9 flash"; mid = 0x89; did = 0x18; erase_timeout_s = 11 }
    musicpal { name = "musicpal flash"; mid = 0xBF; did = 0x236D; erase_timeout_s = 12 }
}
)";

struct Case {
    const char* name;
    const char* machine;
    FlashWindow flash;
    uint64_t ram_base;
    // What the debugger calls the processor; it chooses the agents.
    const char* cpu_string;
    // Of its entry in the database; 0 for a chip that answers no ids, which no entry can name.
    uint32_t erase_timeout_s;
    // Scs chips, which keep an error bit until it is cleared.
    bool keeps_errors;
};

// Two 16-bit chips side by side (scs), one 16-bit amd chip, one 16-bit scs chip.
const Case kCases[] = {
    {"VexpressA9Arm",
     "vexpress-a9",
     {0x4000'0000, 64 * kMiB, 4},
     0x6000'0000,
     "ARM7TDMI-S",
     11,
     true},
    {"VexpressA9Thumb", "vexpress-a9", {0x4000'0000, 64 * kMiB, 4}, 0x6000'0000, "thumb", 11, true},
    {"MusicpalThumb", "musicpal", {0xFF80'0000, 8 * kMiB, 2}, 0, "thumb", 12, false},
    {"ConnexArm", "connex", {0, 16 * kMiB, 2}, 0xA000'0000, "ARM7TDMI-S", 0, true},
};

void PrintTo(const Case& row, std::ostream* out) {
    *out << row.name;
}

// The one this suite trusts: bit by bit, with no table.
uint32_t reference_crc32(const Bytes& bytes) {
    uint32_t crc = 0xFFFF'FFFF;
    for (const uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = crc >> 1 ^ (crc & 1 ? 0xEDB8'8320 : 0);
    }
    return ~crc;
}

// Leaves the scs chips of 16 bits at `block` with their program error bit set, as a write buffer
// whose data went past its page leaves them: the request that follows must clear it, and then
// give its programming command at once, for these chips read busy after a clear until then.
void carry_in_an_error(Qtest& memory, const FlashWindow& flash, uint64_t block) {
    const uint64_t lanes = flash.bus_bytes == 4 ? 0x0001'0001 : 1;
    const auto send = [&](uint64_t address, uint64_t word) {
        ASSERT_TRUE(memory.write(address, flash.bus_bytes, word));
    };
    send(block, 0xE8 * lanes);
    send(block, 0);
    send(block + 64 * kKiB, 0);
    send(block, 0xD0 * lanes);
    send(block, 0x70 * lanes);
    EXPECT_EQ(memory.read(block, flash.bus_bytes), 0x90 * lanes) << "no error to carry in";
    send(block, 0xFF * lanes);
}

// A debugger waits in real time, and its erase timer counts real seconds.
Error erase(Board& board, int32_t block, const std::function<void()>& wait) {
    const auto start = Clock::now();
    if (Error error = board.startBlockErase(block)) return error;
    while (Clock::now() - start < std::chrono::seconds(30)) {
        board.now_s = static_cast<uint32_t>(
            std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count());
        const Result<bool> done = board.blockEraseDone(block);
        if (done.value || done.error) return done.error;
        wait();
    }
    return {Board::kHostError, "The host gave up waiting for the erase"};
}

class Emulated : public WithEmulator<testing::TestWithParam<Case>> {
protected:
    // Host calls that a request made.
    size_t callsOf(const std::function<void()>& request) {
        const size_t before = board_->calls.size();
        request();
        return board_->calls.size() - before;
    }

    // Agent runs since the last look.
    size_t runs() {
        const auto& calls = board_->calls;
        const size_t count =
            std::count_if(calls.begin() + looked_, calls.end(),
                          [](const auto& call) { return call.name == "target_run"; });
        looked_ = calls.size();
        return count;
    }

    void TearDown() override {
        if (HasFailure() && emulator_) {
            std::cerr << "qemu-system-arm said:\n" << emulator_->messages() << "\n";
        }
    }

    std::unique_ptr<Emulator> emulator_;
    std::unique_ptr<QemuMachine> machine_;
    std::unique_ptr<Board> board_;
    size_t looked_ = 0;
};

TEST_P(Emulated, ProgramsABlockDirectlyAndByAgents) {
    const Case& row = GetParam();
    emulator_ = std::make_unique<Emulator>(program_, row.machine, row.flash.bytes);
    machine_ = std::make_unique<QemuMachine>(*emulator_, row.flash);
    board_ = std::make_unique<Board>(flash_library(),
                                     BoardSetup{.flash_base = row.flash.base,
                                                .isa = Isa::Thumb,
                                                .cpu_string = row.cpu_string,
                                                .ram_base = row.ram_base,
                                                .ram_bytes = kRamBytes},
                                     *machine_);
    Board& board = *board_;
    Qtest& memory = machine_->memory();

    const Detection found = board.detect();
    ASSERT_EQ(found, (Detection{true, true, true}));
    const std::string database = emulator_->folder() + "/flash/flash_chips_jedec.odb";
    std::filesystem::create_directories(std::filesystem::path(database).parent_path());
    write_file(database, kDatabase);
    ASSERT_EQ(board.findChipInDb(found, {.user = emulator_->folder()}),
              (Detection{false, true, true}));
    if (row.erase_timeout_s != 0) {
        EXPECT_EQ(board.bank.erase_timeout_s, row.erase_timeout_s);
    }

    const int32_t block = 1;
    const uint64_t address = board.blockAddress(block);
    const uint32_t size = board.bank.block(block).size;
    ASSERT_GE(size, 48 * kKiB);
    Bytes expected(size, 0xFF);
    const uint64_t spot = row.ram_base + kRamBytes - 4;
    ASSERT_EQ(erase(board, block, [&] { machine_->idle(spot, std::chrono::milliseconds(10)); }),
              kNoError);

    // Ends inside a bus word, and has a stretch that needs no programming.
    Bytes direct = test_data(301, 1);
    std::fill_n(direct.begin() + 64, 64, 0xFF);
    const uint32_t direct_offset = 0x100;
    std::copy(direct.begin(), direct.end(), expected.begin() + direct_offset);
    size_t calls = 0;
    Error error;
    if (row.keeps_errors) carry_in_an_error(memory, row.flash, address);
    calls = callsOf([&] { error = board.programDirect(block, address + direct_offset, direct); });
    EXPECT_EQ(error, kNoError) << "program_direct";
    RecordProperty("program_direct_host_calls", std::to_string(calls));

    // Two buffers in RAM, each longer than two of the largest write buffers here (two chips of
    // 2 KiB side by side) after its first, partial one: they start at the second bus word of a
    // write buffer and end inside a bus word. A third is whole write buffers, which the agent
    // programs alone. The debugger puts each byte in the same lane of RAM as of the flash.
    struct Copy {
        uint32_t offset;
        uint32_t bytes;
    };
    const uint32_t bus = row.flash.bus_bytes;
    runs();
    for (const Copy copy :
         {Copy{0x1000 + bus, 13001}, Copy{0x5000 + bus, 17001}, Copy{0xA000, 8 * kKiB}}) {
        if (row.keeps_errors) carry_in_an_error(memory, row.flash, address);
        const Bytes data = test_data(copy.bytes, copy.offset);
        const uint64_t buffer = board.bufferAddress() + copy.offset % 8;
        memory.writeRange(buffer, data);
        calls = callsOf([&] {
            error = board.copyToFlash(block, buffer, buffer + data.size(), address + copy.offset);
        });
        EXPECT_EQ(error, kNoError) << "copy_to_flash at " << copy.offset;
        // The body of the copy is the agent's, on the emulated processor.
        EXPECT_EQ(runs(), 1u) << "copy_to_flash at " << copy.offset;
        RecordProperty("copy_to_flash_host_calls_" + std::to_string(copy.offset),
                       std::to_string(calls));
        std::copy(data.begin(), data.end(), expected.begin() + copy.offset);
    }

    Result<uint64_t> crc;
    calls = callsOf([&] { crc = board.blockCrc(block); });
    EXPECT_EQ(crc.error, kNoError);
    EXPECT_EQ(crc.value, reference_crc32(expected));
    EXPECT_EQ(runs(), 1u) << "block_crc";
    RecordProperty("block_crc_host_calls", std::to_string(calls));

    ASSERT_EQ(board.reset(block), kNoError);
    EXPECT_TRUE(memory.readRange(address, size) == expected);
    // The image starts as zeros: the blocks around are untouched.
    EXPECT_EQ(memory.readRange(address - 16, 16), Bytes(16, 0));
    EXPECT_EQ(memory.readRange(address + size, 16), Bytes(16, 0));
}

INSTANTIATE_TEST_SUITE_P(Boards, Emulated, testing::ValuesIn(kCases),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace test::qemu
