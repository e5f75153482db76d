// A board for running agents on. Its bank is declared to the host as detection and the database
// would leave it, so that any combination of chip properties can be had.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "services/flash/driver_jedec/arch_info.h"
#include "support/board/board.h"
#include "support/build_output.h"
#include "support/cpus/cpu.h"

namespace test::agents {

struct Cpu {
    const char* name;
    Isa isa;
    const char* host_string;

    std::vector<bool> bigEndianChoices() const {
        if (isa == Isa::ColdFire) return {true};
        return {false, true};
    }
};

inline constexpr Cpu kMips{"Mips", Isa::Mips, "mips32"};
inline constexpr Cpu kMipsVariant{"MipsVariant", Isa::Mips, "id0A02"};
inline constexpr Cpu kPpc{"Ppc", Isa::PowerPc, "PowerPC"};
inline constexpr Cpu kPpcFpu{"PpcFpu", Isa::PowerPc, "id100D"};
inline constexpr Cpu kPpcVle{"PpcVle", Isa::None, "id1080"};
inline constexpr Cpu kColdFire{"ColdFire", Isa::ColdFire, "MCF5272"};
inline constexpr Cpu kArm{"Arm", Isa::Thumb, "ARM7TDMI-S"};
inline constexpr Cpu kArmByteLoads{"ArmByteLoads", Isa::Thumb, "id1821"};
inline constexpr Cpu kArmThumbOnly{"ArmThumbOnly", Isa::Thumb, "id1836"};
inline constexpr Cpu kBlackfin{"Blackfin", Isa::Blackfin, "blackfin"};
inline constexpr Cpu kSuperH{"SuperH", Isa::SuperH, "id1100"};
inline constexpr Cpu kA64{"A64", Isa::A64, "id3200"};
inline constexpr Cpu kUnknownCpu{"Unknown", Isa::None, ""};

// What the chips are and can do.
enum Trait : uint32_t {
    kAmd = 1 << 0,
    kScs = 1 << 1,
    kM5m = 1 << 2,
    kBuffer = 1 << 3,
    kBypass = 1 << 4,
    kDummyReads = 1 << 5,
    kStatusAfterBuffer = 1 << 6,
    kNoDataPolling = 1 << 7,
    kByteChips = 1 << 8,
    kSwapped = 1 << 9,
    // Their status reads as some data sheets have it: amd chips answer one read per request and
    // set the reserved bit; scs chips answer a buffer command with the extended status and read
    // the array after a failed buffer.
    kStatusQuirks = 1 << 10,
    // Scs: the chips have the write buffer of kBuffer, and the record its size, but detection
    // found it unusable.
    kUnusableBuffer = 1 << 11,
};

inline constexpr uint32_t kChipBufferBytes = 32;
inline constexpr int32_t kLastBlock = 7;
inline const Error kNoAgent{-1, "No programming agent implemented for this configuration"};

// The refusal of `bytes` at `address`, which are not all inside the flash of `flash_bytes` at
// `flash_base`.
inline std::string outside_flash_text(uint32_t bytes, uint64_t address, uint64_t flash_base,
                                      uint32_t flash_bytes) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "The %u bytes at 0x%08llx are not inside the flash (0x%08llx, %u bytes)", bytes,
                  static_cast<unsigned long long>(address),
                  static_cast<unsigned long long>(flash_base), flash_bytes);
    return text;
}

inline Bytes random_bytes(size_t size, uint32_t seed = 1) {
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
    return bytes;
}

inline BoardSetup target_for(const Cpu& cpu, uint32_t bus_bits, uint32_t traits, bool big_endian) {
    DataSheet chip;
    chip.command_set = traits & kAmd ? CommandSet::Amd : CommandSet::Scs;
    chip.bits = bus_bits == 8 || (traits & kByteChips) ? 8 : 16;
    chip.widths = chip.bits == 8 ? Interface::X8 : Interface::X16;
    chip.regions = {{kLastBlock + 1, 8 * kKiB}};
    chip.buffer_bytes = traits & kBuffer ? kChipBufferBytes : 0;
    chip.unlock_bypass = traits & kBypass;
    chip.status_register = traits & kStatusAfterBuffer;
    const bool quirks = traits & kStatusQuirks;
    // Chips that read the array after a failed buffer cannot insist on a status read after one.
    chip.status_after_buffer = (traits & kScs) && (traits & kStatusAfterBuffer) && !quirks;
    chip.status_once_per_request = chip.status_reserved_bit_set = quirks && (traits & kAmd);
    chip.extended_status_for_buffer = chip.array_after_failed_buffer = quirks && (traits & kScs);
    if (traits & kScs) chip.protection = Protection::LockBits;
    if (traits & kAmd) chip.protection = Protection::Advanced;
    // Longer than any agent's count of ignored polls.
    chip.program_reads = traits & kAmd ? 40 : 1;
    return {.bank = {chip, bus_bits / chip.bits, (traits & kSwapped) != 0},
            .big_endian = big_endian,
            .isa = cpu.isa,
            .cpu_string = cpu.host_string,
            .ram_bytes = 64 * kKiB};
}

class Rig : public Board {
public:
    Rig(const Cpu& cpu, uint32_t bus_bits, uint32_t traits)
        : Rig(target_for(cpu, bus_bits, traits,
                         cpu.isa == Isa::ColdFire || cpu.isa == Isa::PowerPc),
              traits) {}

    Rig(const BoardSetup& setup, uint32_t traits)
        : Board(Library(built_library("jedecflash")), setup) {
        const DataSheet& chip = setup.bank.chip;
        bank.chip_bits = chip.bits;
        bank.device_bits = chip.bits * setup.bank.chips;
        bank.regions[0] = {0, 0, chip.regions[0].blocks, target.flash.blocks()[0].bytes};
        instruction_limit = 2'000'000;

        const auto flag = [traits](Trait trait) -> uint8_t { return (traits & trait) != 0; };
        const auto words = std::bit_cast<ArchInfoWords>(arch_info{
            .command_set = traits & kAmd   ? ::CommandSet::Amd
                           : traits & kScs ? ::CommandSet::Scs
                                           : ::CommandSet::M5m,
            .fdi = static_cast<DeviceInterface>(chip.widths),
            .buf_size = static_cast<uint16_t>(chip.buffer_bytes),
            .sr_after_buffer_program = flag(kStatusAfterBuffer),
            .unlock1 = 0x555,
            .unlock2 = 0x2AA,
            .unlock_bypass = flag(kBypass),
            .protection_model = ProtectionModel::Advanced,
            .has_write_buffer = static_cast<uint8_t>(flag(kScs) && !flag(kUnusableBuffer)),
            .has_sw_block_protection = 1,
            .process = flag(kDummyReads),
            .dq_poll = !flag(kNoDataPolling),
            .byte_swap = flag(kSwapped),
            .cmd_mask = UINT64_MAX,
        });
        bank.arch_info.assign(words.begin(), words.end());
    }

    size_t runs() const {
        return std::count_if(calls.begin(), calls.end(),
                             [](const HostCall& call) { return call.name == "target_run"; });
    }

    // Programs at that offset of a block; the flash must then hold the data and nothing else new,
    // and RAM be as it was outside the agent's area.
    void expectPrograms(int32_t block, uint32_t offset, const Bytes& data) {
        Bytes expected = target.flash.contents();
        std::copy(data.begin(), data.end(), expected.begin() + bank.block(block).offset + offset);
        target.loadRam(bufferAddress(), data);
        const Bytes ram = target.ram;

        EXPECT_EQ(programByAgent(block, blockAddress(block) + offset, data), Error{});
        EXPECT_TRUE(target.flash.contents() == expected);
        expectRamUntouched(ram, agentSize());
        EXPECT_TRUE(target.breakpoints.empty());
    }

    void expectRamUntouched(Bytes before, size_t agent_area) const {
        const size_t start = agent_address - target.setup.ram_base;
        std::copy_n(target.ram.begin() + start, agent_area, before.begin() + start);
        EXPECT_TRUE(target.ram == before);
    }

    // From now on `target.flash.trace` holds what the last agent did on the bus.
    void traceAgents() {
        on_call = [this](const HostCall& call) {
            target.flash.tracing = call.name == "target_run";
            if (target.flash.tracing) target.flash.trace.clear();
        };
    }
};

#define SKIP_UNLESS_RUNS(cpu) \
    if (!can_run((cpu).isa)) GTEST_SKIP() << "this build has no such processor"

}  // namespace test::agents
