#include "services/flash/driver_jedec/agent_copy.h"

#include <algorithm>
#include <vector>

#include "services/flash/driver_jedec/chip_poll.h"
#include "services/flash/driver_jedec/host_calls.h"
#include "services/flash/driver_jedec/run_agent.h"

namespace {

// The agent's area and the smallest useful buffer need more than this.
constexpr uint32_t kTooLittleRam = 1024;
// A whole number of any write buffer.
constexpr uint64_t kDirectPieceBytes = 0x10000;

// Programs the bytes from offset `from` up to `to` of the range.
bool program_through_host(const FlashBlock& block, const CopyRange& range, uint64_t from,
                          uint64_t to, const DirectProgram& direct, einfo* e) {
    std::vector<uint8_t> piece;
    for (uint64_t offset = from; offset < to && !failed(e); offset += piece.size()) {
        piece.resize(std::min(to - offset, kDirectPieceBytes));
        if (fd_target_readarray8(block.ti, range.buffer_start + offset, piece, e) < piece.size()) {
            report(e, EINFO_FAILED, "Unable to read the buffer at 0x%.8I64x",
                   range.buffer_start + offset);
            return false;
        }
        if (!failed(e)) direct(block.bi, block.number, piece, range.flash_start + offset, e);
    }
    return !failed(e);
}

}  // namespace

bool check_copy_range(const FlashBlock& block, const CopyRange& range, einfo* e) {
    if (range.buffer_end < range.buffer_start || range.size() > INT32_MAX) {
        report(e, EINFO_FAILED, "Invalid buffer range 0x%.8I64x to 0x%.8I64x", range.buffer_start,
               range.buffer_end);
        return false;
    }
    return range.size() != 0 && block.checkRange({range.flash_start, range.size()}, e);
}

std::optional<CopyRange> program_edges(const FlashBlock& block, const CopyRange& range,
                                       AgentStep step, const DirectProgram& direct, einfo* e) {
    uint64_t head = 0;
    uint64_t body = 0;
    if (step.bytes != 0) {
        const uint64_t excess = range.flash_start % step.flash_alignment;
        head = excess == 0 ? 0 : std::min(range.size(), step.flash_alignment - excess);
        // Most CPUs cannot load words from a misaligned buffer, and some do not even trap.
        if (range.buffer_start % std::min<uint32_t>(block.wordBytes(), sizeof(uint32_t)) == 0) {
            body = (range.size() - head) / step.bytes * step.bytes;
        }
    }
    if (!program_through_host(block, range, 0, head, direct, e) ||
        !program_through_host(block, range, head + body, range.size(), direct, e) || body == 0) {
        return std::nullopt;
    }
    const uint64_t start = range.buffer_start + head;
    return CopyRange{start, start + body, range.flash_start + head};
}

void judge_agent_run(const FlashBank& bank, StatusRequest request, uint64_t address,
                     StatusBits bits, uint64_t flash_start, einfo* e) {
    if (e == nullptr || failed(e)) return;
    uint64_t status = 0;
    const auto ask = [&] {
        bank.write(request.address, request.word, e);
        status = failed(e) ? 0 : bank.read(address, e);
        return all_set(status, bits.ready);
    };
    // Chips that read the array after a failed chunk do so from the read at which it ends: the
    // status that counts is the one asked for once they are ready.
    const bool ready =
        poll_chip(kProgramPollSeconds, e, ask) && poll_chip(kProgramPollSeconds, e, ask);
    if (failed(e)) return;
    if (!ready || (status & bits.errors) != 0) report_programming_error(e, flash_start);
}

bool agent_can_run(bool agent_exists, uint32_t ram_bytes, std::string& message) {
    if (!agent_exists) {
        message = kNoAgentText;
    } else if (ram_bytes <= kTooLittleRam) {
        message = "Insufficient RAM to run the programming agent";
    }
    return agent_exists && ram_bytes > kTooLittleRam;
}

std::optional<uint64_t> agent_start_address(uint64_t ti, einfo* e) {
    const uint64_t start = fd_get_agent_start_addr(ti);
    if (start != kInvalidAddress) return start;
    report(e, EINFO_FAILED, kNoAgentAddressText);
    return std::nullopt;
}

bool can_break_at(uint64_t ti, uint64_t address, uint8_t instruction_bits) {
    einfo error;
    const uint32_t breakpoint = fd_target_set_bp(ti, address, instruction_bits, &error);
    // After a failure the id is not ours, and may be that of a breakpoint of the user's.
    if (failed(&error)) return false;
    fd_target_clear_bp(ti, breakpoint);
    return true;
}
