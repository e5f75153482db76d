// How many host calls it takes to program and to check a block through agents.
#include <numeric>
#include <stdexcept>

#include "figures.h"
#include "shared/indgen/checksums.h"
#include "support/board/board.h"
#include "support/linked_library.h"

AgentHostCalls count_agent_host_calls(uint32_t block_bytes) {
    test::Board board(test::linked_library(),
                      {.bank = {.chip = {.regions = {{4, block_bytes}}, .buffer_bytes = 32}},
                       .isa = test::Isa::Thumb,
                       .cpu_string = "ARM7TDMI-S"});
    board.detect();
    test::Bytes data(block_bytes);
    // The values wrap at 256, so byte i holds i % 256: byte 300 holds 44.
    std::iota(data.begin(), data.end(), 0);

    // Taken after detect(), so that the calls it makes stay out of both figures.
    const size_t at_start = board.service.callCount();
    const test::Error error = board.programByAgent(1, board.blockAddress(1), data);
    const size_t after_copy = board.service.callCount();
    const test::Result<uint64_t> crc = board.blockCrc(1);
    // The data fills the whole block, so its CRC must equal the one taken of the block. Counts
    // from a run that failed half-way would say nothing about the cost.
    if (error || crc.error || crc.value != gen_crc32(data.data(), data.size())) {
        throw std::runtime_error("programming failed: " + error.text + crc.error.text);
    }
    return {after_copy - at_start, board.service.callCount() - after_copy};
}
