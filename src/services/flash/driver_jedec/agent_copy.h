// What the command sets share in programming through an agent.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "services/flash/driver_jedec/einfo.h"
#include "services/flash/driver_jedec/flash_bank.h"

inline constexpr char kNoAgentText[] = "No programming agent implemented for this configuration";

// Data in target RAM, and where in the flash it goes.
struct CopyRange {
    uint64_t buffer_start = 0;
    uint64_t buffer_end = 0;
    uint64_t flash_start = 0;

    uint64_t size() const { return buffer_end - buffer_start; }
};

// Whether there is something to copy. An empty range is no error; one that is reversed, too long
// for an agent, reaches past the block or does not start at a word of the flash is.
bool check_copy_range(const FlashBlock& block, const CopyRange& range, einfo* e);

struct AgentStep {
    uint32_t bytes = 0;            // a word, or the write buffers of all chips
    uint32_t flash_alignment = 0;  // of its first byte
};

using DirectProgram = std::function<void(uint64_t bi, int32_t block, std::span<const uint8_t> data,
                                         uint64_t start_addr, einfo* e)>;

// An agent works in whole steps. This programs whatever lies before the first and after the last
// through `direct`, and gives the rest; none when nothing is left or something failed.
std::optional<CopyRange> program_edges(const FlashBlock& block, const CopyRange& range,
                                       AgentStep step, const DirectProgram& direct, einfo* e);

// The status words by which a command set's chips tell how programming went, each bit in every
// chip's lane.
struct StatusBits {
    uint64_t ready = 0;
    uint64_t errors = 0;  // that the chips keep until the status is cleared
};

// The command that makes the chips show their status, and where it goes.
struct StatusRequest {
    uint64_t address = 0;
    uint64_t word = 0;
};

// Judges an agent's run that ended where it should, from the chips' status at `address`: waits,
// for at most kProgramPollSeconds, until every chip is ready (an agent may leave its last chunk
// unawaited), then reports "Unknown programming error" at `flash_start` when a chip is not ready
// or shows an error bit. Each read follows its own `request`: whatever mode the agent left the
// chips in, some answer one read per request, and some read the array after a failed chunk, from
// the read at which it ends; so the status is asked for once more after they are ready. The
// chips' errors must have been cleared before the request's first programming command, so that
// every error bit is the request's own. Does nothing when `e` is null or holds an error: then there
// is no one to tell, or no run to judge.
void judge_agent_run(const FlashBank& bank, StatusRequest request, uint64_t address,
                     StatusBits bits, uint64_t flash_start, einfo* e);

// The part of `driver_valid` that follows once the host has named a RAM size.
bool agent_can_run(bool agent_exists, uint32_t ram_bytes, std::string& message);

// Where the host loads agents. When it has no such address, this reports that and answers none, so
// that a copy writes nothing to the target, to its RAM or to the flash, before it knows where its
// agent goes.
std::optional<uint64_t> agent_start_address(uint64_t ti, einfo* e);

// Sets a breakpoint where agents are loaded and clears it again.
bool can_break_at(uint64_t ti, uint64_t address, uint8_t instruction_bits);
