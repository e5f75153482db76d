// The machine code of an agent, as the driver hands it to run_agent.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "services/flash/driver_jedec/run_agent.h"

// A view; the words lie in a constant or in a build buffer.
struct AgentImage {
    const void* words = nullptr;  // null: no agent
    uint32_t size = 0;            // bytes
    uint8_t instruction_bits = 0;
    uint32_t wait_cycle_begin_off = 0;
    uint32_t wait_cycle_size = 0;

    agent_desc descriptor() const {
        return {.agent_size = size,
                .safe_length = size,
                .wait_cycle_begin_off = wait_cycle_begin_off,
                .wait_cycle_size = wait_cycle_size};
    }

    // run_agent, at the host's address and with the default time-out.
    void run(uint64_t ti, std::span<const agent_reg> regs, const char* stall_reg, einfo* e) const {
        agent_desc desc = descriptor();
        run_agent(ti, words, &desc, instruction_bits, regs, stall_reg, e);
    }
};

struct alignas(uint32_t) AgentBuildBuffer : std::array<std::byte, kAgentAreaBytes> {};

// Puts the agent for a bus of 8, 16 or 32 bits into `buffer`, which is aligned for its words, and
// points `image` at it. Changes nothing when the buffer is too small.
using AgentBuilder = void(AgentImage& image, std::span<std::byte> buffer, uint8_t bus_bits);

// An entry of a selection table: a fixed image, or a builder.
class AgentSource {
public:
    constexpr AgentSource(const AgentImage& fixed) : fixed_(&fixed) {}
    constexpr AgentSource(AgentBuilder& builder) : builder_(&builder) {}

    AgentImage get(std::span<std::byte> buffer, uint8_t bus_bits) const {
        AgentImage image = fixed_ != nullptr ? *fixed_ : AgentImage();
        if (builder_ != nullptr) builder_(image, buffer, bus_bits);
        return image;
    }

private:
    const AgentImage* fixed_ = nullptr;
    AgentBuilder* builder_ = nullptr;
};

template <class Word>
void copy_template(void* destination, const Word* words, size_t bytes) {
    std::memcpy(destination, words, bytes);
}

inline constexpr auto& amd_copy_template16 = copy_template<uint16_t>;
inline constexpr auto& amd_copy_template32 = copy_template<uint32_t>;
inline constexpr auto& scs_copy_template16 = copy_template<uint16_t>;
inline constexpr auto& scs_copy_template32 = copy_template<uint32_t>;
