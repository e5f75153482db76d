// Choosing an agent from a table: the first row that fits the bus, the CPU and the chips wins.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

#include "services/flash/agents/agent_image.h"
#include "services/flash/driver_jedec/cpu_family.h"

// Sets of bus widths; each width is a bit of its own.
namespace bus {
inline constexpr uint32_t x8 = 8, x16 = 16, x32 = 32, x64 = 64;
}

// `Kind` is what a command set must know about an agent to run it.
template <class Kind>
struct AgentChoice {
    cpu_family family;
    uint32_t buses;
    uint32_t needs;  // the command set's own bits
    AgentSource source;
    Kind kind;
};

template <class Kind>
struct ChosenAgent {
    AgentImage image;
    Kind kind{};

    explicit operator bool() const { return image.words != nullptr; }
};

template <class Kind, size_t Rows>
ChosenAgent<Kind> choose_agent(const AgentChoice<Kind> (&table)[Rows], cpu_family family,
                               int32_t device_bits, uint32_t properties,
                               std::span<std::byte> build_buffer) {
    const auto width = static_cast<uint32_t>(device_bits);
    if (!std::has_single_bit(width)) return {};
    for (const AgentChoice<Kind>& row : table) {
        if (row.family == family && (row.buses & width) != 0 && (row.needs & ~properties) == 0) {
            return {row.source.get(build_buffer, static_cast<uint8_t>(width)), row.kind};
        }
    }
    return {};
}
