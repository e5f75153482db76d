// The figures that are counted rather than timed.
#pragma once

#include <cstddef>
#include <cstdint>

struct AgentHostCalls {
    size_t copy_to_flash = 0;
    size_t block_crc = 0;
};

// For one whole block of that size. Throws when the block does not come out right.
AgentHostCalls count_agent_host_calls(uint32_t block_bytes);

struct HeapInUse {
    size_t after_a_thousand = 0;
    size_t after_a_million = 0;
};

HeapInUse measure_heap_over_host_calls();
