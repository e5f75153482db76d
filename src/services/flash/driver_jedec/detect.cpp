// Finds out which chips sit in a bank and how they are wired, by trying one layout after another:
// first with the CFI query, then with the id commands of each command set.
#include <optional>
#include <string>
#include <string_view>

#include "services/flash/amd/amd.h"
#include "services/flash/amd/amd_block.h"
#include "services/flash/driver_jedec/bus_width.h"
#include "services/flash/driver_jedec/cfi.h"
#include "services/flash/driver_jedec/driver_jedec.h"
#include "services/flash/driver_jedec/host_calls.h"
#include "services/flash/scs/scs.h"

namespace {

using enum DeviceInterface;

constexpr CfiLayout cfi_probe_table[] = {
    // clang-format off
    // bus chip interface query
    {  8,   8, X8X16,  0x55},
    {  8,   8, X8,     0x55},
    { 16,  16, X8X16,  0x55},
    { 16,  16, X16,    0x55},
    { 16,  16, X16,    0x555},
    { 16,  16, X16X32, 0x55},
    { 32,  16, X8X16,  0x55},
    { 32,  16, X16,    0x55},
    { 64,  16, X8X16,  0x55},
    { 64,  16, X16,    0x55},
    { 32,  32, X16X32, 0x55},
    { 32,   8, X8X16,  0x55},
    { 32,  32, X32,    0x55},
    // clang-format on
};

struct AutoselectLayout {
    uint16_t unlock1;
    uint16_t unlock2;
    uint8_t device_bits;
    uint8_t chip_bits;
    uint32_t address_factor;
    bool byte_swap;
};

constexpr AutoselectLayout jedec_id_probe_table[] = {
    // clang-format off
    {0x555,  0x2AA,  16, 16, 1, false},
    {0x555,  0x2AA,  32,  8, 1, false},
    {0x555,  0x2AA,  32, 16, 1, false},
    {0x555,  0x2AA,   8,  8, 2, false},
    {0x555,  0x2AA,   8,  8, 1, false},
    {0x5555, 0x2AAA,  8,  8, 1, false},
    {0x5555, 0x2AAA, 16, 16, 1, false},
    {0x555,  0x2AA,  64, 16, 1, false},
    {0x555,  0x2AA,  32, 16, 1, true},
    // clang-format on
};

constexpr uint8_t kProbedWidths[] = {8, 16, 32, 64};

constexpr uint64_t kNoCmdMask = ~uint64_t{0};
constexpr size_t kMaxMaskDigits = 64;

// The fields left alone are the host's until a probe sets them.
void forget_chip(arch_info& chip) {
    chip.mid = 0;
    chip.did = 0;
    chip.did2 = arch_info::kNoDid2;
    chip.did3 = 0;
    chip.fdi = Unknown;
    chip.buf_size = 0;
    chip.sr_after_buffer_program = false;
    chip.vcc_min_mv = 0;
    chip.vcc_max_mv = 0;
    chip.unlock1 = kAmdUnlock1;
    chip.unlock2 = kAmdUnlock2;
    chip.unlock_bypass = false;
    chip.unlock_at_base = false;
    chip.has_sw_block_protection = true;
    chip.process = arch_info::kUnknownProcess;
    chip.dq_poll = true;
}

bool wants_repeated_cmd_bytes(std::string_view option) {
    for (const char* setting :
         {"&repeat_cmd_bytes=1", "&repeat_cmd_bytes=yes", "&repeat_cmd_bytes=true"}) {
        if (option.find(setting) != option.npos) return true;
    }
    return false;
}

// A mask passes or blocks whole nibbles; none for any other digit.
std::optional<uint64_t> parse_cmd_mask(std::string_view option) {
    constexpr std::string_view kKey = "&cmd_mask=0x";
    const size_t key = option.find(kKey);
    if (key == option.npos) return kNoCmdMask;
    uint64_t mask = 0;
    for (const char digit : option.substr(key + kKey.size(), kMaxMaskDigits)) {
        if (digit == '&') break;
        if (digit != '0' && digit != 'f' && digit != 'F') return std::nullopt;
        mask = mask << 4 | (digit == '0' ? 0x0 : 0xF);
    }
    return mask;
}

// The command that ends id and query mode: a chip stays in them until it gets its own. The id
// probes of either command set find chips of both, so only a query table tells which one it is.
// An amd chip ignores the other's command in read mode, so that goes last.
enum class ReadArray : uint8_t { Amd = 1, Scs = 2, Both = Amd | Scs };

// The chips that answered, as the probe that found them addressed them.
struct Answer {
    uint8_t device_bits = 0;
    uint8_t chip_bits = 0;
    bool byte_swap = false;
};

class Detection {
public:
    Detection(uint64_t base, uint64_t bi, BankSelection& selection)
        : base_(base),
          bi_(bi),
          ti_(fd_get_ti(bi)),
          chip_(load_arch_info(bi)),
          selection_(selection) {}

    bool run(std::string_view option) {
        guess_bus_width(bi_, chip_);
        forget_chip(chip_);
        applyOptions(option);
        // A host that refused an access is sent no further one.
        if (!probeCfi()) return false;
        const bool detected =
            readIdsAsCfiSays() || probeAutoselect() || probeReadIdentifier() || cfi_found_;
        // So that the host sees data at the bank, and its next command is taken as one.
        if (!detected) {
            readArrayInEveryProbedWidth();
            return false;
        }
        const bool amd = chip_.command_set == CommandSet::Amd;
        const bool named = selection_.algorithms_selected;
        readArray(answer_, !named ? ReadArray::Both : amd ? ReadArray::Amd : ReadArray::Scs);
        store_arch_info(bi_, chip_);
        return true;
    }

private:
    void printError(const char* text) const { fd_print_string_ti(ti_, true, text, false); }

    // A host shows each print as a message of its own, so the line end goes with the text.
    void printErrorLine(std::string_view text) const {
        std::string line(text);
        if (!line.ends_with('\n')) line += '\n';
        printError(line.c_str());
    }

    void readArray(const Answer& answer, ReadArray commands) const {
        const auto send = [&](uint64_t word) {
            fd_target_write(ti_, base_, answer.device_bits, word, nullptr);
        };
        const auto has = [&](ReadArray command) {
            return (static_cast<uint8_t>(commands) & static_cast<uint8_t>(command)) != 0;
        };
        if (has(ReadArray::Amd)) {
            send(amd_command_word(chip_, static_cast<uint8_t>(AmdCommand::Reset),
                                  answer.device_bits, answer.chip_bits, answer.byte_swap,
                                  CmdMask::Ignore));
        }
        if (has(ReadArray::Scs)) {
            send(make_cmd_word(static_cast<uint8_t>(ScsCommand::ReadArray), answer.device_bits,
                               answer.chip_bits, false));
        }
    }

    // Nothing answered, so any layout tried may have taken a command. Bytes repeated in every lane
    // reach every chip of any width, whichever way its lanes are wired.
    void readArrayInEveryProbedWidth() const {
        for (const uint8_t device_bits : kProbedWidths) {
            if (mayBe(device_bits)) readArray({device_bits, 8}, ReadArray::Both);
        }
    }

    bool mayBe(uint8_t device_bits) const {
        return chip_.bus_width_hint == 0 || chip_.bus_width_hint == device_bits;
    }

    void applyOptions(std::string_view option) {
        chip_.repeat_cmd_bytes = wants_repeated_cmd_bytes(option);
        const auto mask = parse_cmd_mask(option);
        if (!mask) printError("Warning: could not parse cmd_mask\n");
        chip_.cmd_mask = mask.value_or(kNoCmdMask);
    }

    // False when the bank cannot be written at all.
    bool probeCfi() {
        bool warned = false;
        for (const CfiLayout& layout : cfi_probe_table) {
            if (!mayBe(layout.device_bits)) continue;
            einfo e;
            cfi_found_ = cfi_probe(base_, bi_, layout, selection_, chip_, e);
            if (cfi_found_) {
                answer_ = {layout.device_bits, layout.chip_bits};
                break;
            }
            // With this id the host refuses one access only; another width may get through.
            const bool tolerable = e.id == EINFO_BAD_STATUS;
            if (!failed(&e) || (tolerable && warned)) {
                fd_bank_clear(bi_);
                continue;
            }
            printErrorLine(e.str);
            if (!tolerable) return false;
            warned = true;
        }
        return true;
    }

    bool readIdsAsCfiSays() {
        if (!cfi_found_ || !selection_.algorithms_selected) return false;
        const auto device_bits = static_cast<uint8_t>(fd_get_device_bits(bi_));
        const auto chip_bits = static_cast<uint8_t>(fd_get_chip_bits(bi_));
        const auto unit = static_cast<uint16_t>(cfi_unit(device_bits, chip_bits, chip_.fdi));
        const auto chips = static_cast<uint8_t>(chips_on_bus(device_bits, chip_bits));
        answer_ = {device_bits, chip_bits};
        if (chip_.command_set == CommandSet::Amd) {
            return amd_read_id(base_, bi_, chip_.unlock1, chip_.unlock2, unit, chips, chip_bits,
                               false, false, chip_);
        }
        if (chip_bits == 16) return scs_read_id_x16(base_, bi_, unit, chips, false, chip_);
        return chip_bits == 8 && scs_read_id_x8(base_, bi_, unit, chips, false, chip_);
    }

    bool probeAutoselect() {
        for (const AutoselectLayout& row : jedec_id_probe_table) {
            const auto unit = static_cast<uint16_t>(row.device_bits * row.address_factor / 8);
            const auto chips = static_cast<uint8_t>(row.device_bits / row.chip_bits);
            if (mayBe(row.device_bits) &&
                amd_read_id(base_, bi_, row.unlock1, row.unlock2, unit, chips, row.chip_bits,
                            !cfi_found_, row.byte_swap, chip_)) {
                if (row.chip_bits == 8) chip_.fdi = row.address_factor == 1 ? X8 : X8X16;
                answer_ = {row.device_bits, row.chip_bits, row.byte_swap};
                return true;
            }
        }
        return false;
    }

    // Four 8-bit chips, or one 16-bit chip.
    bool probeReadIdentifier() {
        if (mayBe(32) && scs_read_id_x8(base_, bi_, 4, 4, !cfi_found_, chip_)) {
            answer_ = {32, 8};
            return true;
        }
        if (mayBe(16) && scs_read_id_x16(base_, bi_, 2, 1, !cfi_found_, chip_)) {
            answer_ = {16, 16};
            return true;
        }
        return false;
    }

    uint64_t base_ = 0;
    uint64_t bi_ = 0;
    uint64_t ti_ = 0;
    arch_info chip_;
    BankSelection& selection_;
    bool cfi_found_ = false;
    Answer answer_;
};

}  // namespace

bool jedec_detect(uint64_t base, uint64_t bi, BankSelection& selection, const char* option) {
    return Detection(base, bi, selection).run(option != nullptr ? option : "");
}
