// The chip record of a bank: what detection and the chip database learnt about its chips.
// The host stores it between requests as 32 words, so the layout is fixed.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

// A record may hold any other value, which also means an unknown command set.
enum class CommandSet : uint32_t { Scs = 0, Amd = 1, M5m = 2, Unknown = 0xFFFFFFFF };

// The bus widths that a chip offers, numbered as in its CFI table.
enum class DeviceInterface : uint32_t { X8, X16, X8X16, X32, Unknown, X16X32 };

// The protection schemes of `amd` chips that the driver can lift, numbered as in their CFI table.
enum class ProtectionModel : uint8_t { Basic = 0, Advanced = 8 };

// Flags are bytes, since the host may store any value in them.
struct arch_info {
    static constexpr size_t kWords = 32;
    static constexpr uint32_t kNoDid2 = 0xFF;
    static constexpr int32_t kUnknownProcess = -1;
    // Chips of this process need a read of another address between a command and its status.
    static constexpr int32_t kDummyReadProcess = 1;

    CommandSet command_set = CommandSet::Scs;
    uint8_t mid = 0;  // manufacturer; 0: no chip identified
    uint8_t host_bytes1[3] = {};
    uint32_t did = 0;
    uint32_t did2 = 0;
    uint32_t did3 = 0;
    DeviceInterface fdi = DeviceInterface::X8;
    uint16_t buf_size = 0;  // bytes in one chip's write buffer; 0: none
    uint8_t sr_after_buffer_program = 0;
    uint8_t erase_low_voltage_sr_mask = 0;
    uint32_t vcc_min_mv = 0;
    uint32_t vcc_max_mv = 0;  // 0: unknown
    uint16_t unlock1 = 0;     // unlock addresses, in device words
    uint16_t unlock2 = 0;
    uint8_t unlock_bypass = 0;
    uint8_t unlock_at_base = 0;  // unlock addresses count from the bank, not from the block
    ProtectionModel protection_model = ProtectionModel::Basic;
    uint8_t has_write_buffer = 0;
    uint8_t has_sw_block_protection = 0;
    uint8_t host_bytes2[3] = {};
    int32_t process = 0;
    uint8_t bus_width_hint = 0;    // 0: unknown
    uint8_t repeat_cmd_bytes = 0;  // every byte of a command word carries the command
    uint8_t dq_poll = 0;           // completion shows in the data, not in a status register
    uint8_t byte_swap = 0;         // the chips' byte lanes are crossed
    uint64_t cmd_mask = 0;
    uint32_t host_words[16] = {};
};

using ArchInfoWords = std::array<uint32_t, arch_info::kWords>;

static_assert(std::endian::native == std::endian::little);
static_assert(sizeof(arch_info) == sizeof(ArchInfoWords));

// Fewer than 32 words give a record whose command set is unknown.
arch_info arch_info_from_words(std::span<const uint32_t> words);

// The host's copy of the bank's record.
arch_info load_arch_info(uint64_t bi);
void store_arch_info(uint64_t bi, const arch_info& chip);
