// What a data sheet says of a flash chip, and what can be wrong with one.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace test {

inline constexpr uint32_t kKiB = 1024;

// Chips that the database calls m5m are Scs chips without query table, buffer or locks.
enum class CommandSet { Amd, Scs };

// The widths that a chip can be wired for; the values are those of its query table.
enum class Interface : uint8_t { X8 = 0, X16 = 1, X8X16 = 2, X32 = 3, X16X32 = 5 };

enum class Protection {
    None,         // no command changes a lock
    SoftLock,     // Amd: a two-cycle command unlocks one block
    Advanced,     // Amd: dynamic and persistent bits, and a password mode
    LockBits,     // Scs: one slow command clears the bits of all blocks
    InstantLock,  // Scs: each block is locked and unlocked at once
};

enum class Lock {
    None,
    Dynamic,     // the ordinary unlock command of any scheme clears it
    Persistent,  // only Protection::Advanced has a command for it
    Permanent,
};

struct Region {
    uint32_t blocks = 0;
    uint32_t block_bytes = 0;
};

struct QueryTable {
    // Where an Amd chip takes the query command; Scs chips take it anywhere.
    uint32_t command_address = 0x55;
    // The primary algorithm, when it is not the command set's usual one.
    std::optional<uint16_t> algorithm{};
    uint16_t extended_table = 0x40;
    char minor_version = '4';
    uint8_t process = 0;
    // Amd: the table lists the regions from the top of the chip down.
    bool top_boot = false;
    uint8_t vcc_min = 0x27;
    uint8_t vcc_max = 0x36;
    uint8_t erase_ms_log2 = 10;
    uint8_t erase_factor_log2 = 4;

    // Bytes that differ from what all the above gives, for a table that lies.
    struct Patch {
        uint32_t offset = 0;
        uint8_t value = 0;
    };
    std::vector<Patch> patches{};
};

struct DataSheet {
    CommandSet command_set = CommandSet::Amd;
    Interface widths = Interface::X16;
    // As wired: 8 for an X8X16 chip in byte mode.
    uint32_t bits = 16;
    uint32_t manufacturer = 0x01;
    uint32_t device = 0x22C4;
    // The second and third id of the chips that have them.
    uint32_t device2 = 0;
    uint32_t device3 = 0;
    // In address order. The size that they add up to is a power of two.
    std::vector<Region> regions{{8, 32 * kKiB}};
    std::optional<QueryTable> query = QueryTable{};
    uint32_t buffer_bytes = 0;
    Protection protection = Protection::None;
    // Scs only. Every block shows its lock-down bit, 0x02 of its lock status, beside its lock bit,
    // and keeps its lock as it is.
    bool locked_down = false;
    // Older chips decode few address lines in identifier mode; the others answer 0 elsewhere.
    bool ids_repeat = true;
    // Identifier mode shows the query table above the ids, where others answer 0.
    bool query_above_ids = false;
    // Driven on the upper byte of the chip's lane while it shows ids or its query table.
    uint32_t upper_id_bits = 0;

    // Amd only. Addresses count words of the chip's full width.
    uint32_t unlock1 = 0x555;
    uint32_t unlock2 = 0x2AA;
    // In its narrow mode the chip also decodes the lowest address line of unlock cycles.
    bool decodes_narrow_address = false;
    bool unlock_bypass = false;
    bool status_register = false;
    bool password_mode = false;
    // Amd only: equal banks, of which only the one that took the command shows ids and
    // protection; the others read the array meanwhile.
    uint32_t banks = 1;

    // Scs only: after a buffer, the chip takes no buffer command until its status has been read
    // as ready.
    bool status_after_buffer = false;

    // How some chips' status reads differ from the rules above, as their data sheets say.
    // Amd: the status register answers one read per Read Status command; the next read shows the
    // array again.
    bool status_once_per_request = false;
    // Amd: the reserved bit 0 of the status register reads as set.
    bool status_reserved_bit_set = false;
    // Scs: a buffer command is answered with the extended status, bit 7 alone, whatever error bits
    // the status register holds.
    bool extended_status_for_buffer = false;
    // Scs: a buffer that fails, at its confirm or as it is programmed, leaves the chip reading the
    // array, its error bits set.
    bool array_after_failed_buffer = false;
    // Scs: after a clear the status reads 0, busy, until the next program, erase or buffer
    // command, as some emulated chips have it.
    bool status_busy_after_clear = false;

    // Time is counted in reads of the chip: it is busy for that many.
    uint32_t program_reads = 2;
    uint32_t erase_reads = 4;

    uint32_t bytes() const;
    bool narrowMode() const;
};

struct ChipFaults {
    // Bits of one word that neither programming nor erasing moves.
    struct StuckBits {
        uint32_t word = 0;
        uint32_t mask = 0;
        bool level = true;
    };
    std::optional<StuckBits> stuck{};
    bool erase_fails = false;
    bool erase_never_ends = false;
    bool unlock_never_ends = false;
    // Programming this word, alone or in a buffer, never ends.
    std::optional<uint32_t> program_hangs_at{};
    bool low_voltage = false;
    // Amd: the last read of a busy period shows the time-limit bit as well, as it may on chips
    // whose data lines change while they are read.
    bool time_limit_glitch = false;
    // Scs: a failed operation shows these error bits alone, in place of those the chip would set.
    std::optional<uint8_t> error_bits{};
};

// The bytes that the chip answers in query mode, by offset; empty for a chip without a table.
std::vector<uint8_t> query_table_bytes(const DataSheet& setup);

}  // namespace test
