// What the tests of the flash service share: a board with the built library, data to program, and
// views of what the service did.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "support/board/board.h"
#include "support/build_output.h"

namespace test {

inline Library flash_library() {
    return Library(built_library("jedecflash"));
}

inline const Error kNoError;
inline const Error kAccessFailed{Board::kHostError, "Target access failed"};

// A board whose bank has been detected and is back in read mode, with nothing recorded yet.
struct DetectedBoard : Board {
    explicit DetectedBoard(const BoardSetup& setup, const std::string& option = {},
                           const std::vector<std::string>& withheld = {})
        : Board(flash_library(), setup, withheld) {
        if (!detect(option).geometry_selected) throw std::runtime_error("bank not detected");
        target.flash.reset();
        target.flash.tracing = true;
        calls.clear();
    }
};

// Bytes without a short period, none of which is 0xFF.
inline Bytes test_data(size_t size, uint32_t seed = 1) {
    Bytes data(size);
    for (uint8_t& byte : data) {
        seed = seed * 1103515245 + 12345;
        byte = static_cast<uint8_t>((seed >> 16) % 0xFF);
    }
    return data;
}

// A field of the chip record, by its place in the bytes that the host stores.
struct RecordField {
    uint32_t get(const Board& board) const {
        return board.bank.arch_info.at(offset / 4) >> shift() & mask();
    }
    void set(Board& board, uint32_t value) const {
        uint32_t& word = board.bank.arch_info.at(offset / 4);
        word = (word & ~(mask() << shift())) | value << shift();
    }
    uint32_t shift() const { return offset % 4 * 8; }
    uint32_t mask() const { return UINT32_MAX >> (32 - 8 * bytes); }

    uint32_t offset = 0;
    uint32_t bytes = 1;
};

namespace record {
inline constexpr RecordField command_set{0, 4}, mid{4}, did{8, 4}, did2{12, 4}, did3{16, 4},
    fdi{20, 4}, buf_size{24, 2}, sr_after_buffer_program{26}, erase_low_voltage_sr_mask{27},
    vcc_min_mv{28, 4}, vcc_max_mv{32, 4}, unlock1{36, 2}, unlock2{38, 2}, unlock_bypass{40},
    unlock_at_base{41}, protection_model{42}, has_write_buffer{43}, has_sw_block_protection{44},
    process{48, 4}, bus_width_hint{52}, repeat_cmd_bytes{53}, dq_poll{54}, byte_swap{55},
    cmd_mask_low{56, 4}, cmd_mask_high{60, 4};
}  // namespace record

// The traced writes to the bank since the last call, each as "value@offset" in hexadecimal.
inline std::string take_bus_writes(Board& board) {
    std::string text;
    for (const Bank::Access& access : board.target.flash.trace) {
        if (!access.write) continue;
        char entry[40];
        std::snprintf(entry, sizeof entry, "%s%llx@%x", text.empty() ? "" : " ",
                      static_cast<unsigned long long>(access.value), access.offset);
        text += entry;
    }
    board.target.flash.trace.clear();
    return text;
}

// Makes the host fail every write of that value.
inline void fail_writes_of(Board& board, uint64_t value) {
    board.fault = [value](const HostCall& call) {
        const bool hit = call.name == "target_write" && call.fields["data"].lnum() == value;
        return hit ? kAccessFailed : kNoError;
    };
}

// Makes the host fail every target access of that name.
inline void fail_calls_to(Board& board, std::string name) {
    board.fault = [name](const HostCall& call) {
        return call.name == name ? kAccessFailed : kNoError;
    };
}

inline void PrintTo(const Printed& line, std::ostream* out) {
    *out << '"' << line.text << "\" error " << line.error << " verbose " << line.verbose_only
         << " bank " << line.bank;
}

}  // namespace test
