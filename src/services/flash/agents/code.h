// What the assemblers of all instruction sets share: a growing list of instruction words, and
// labels. Agents only ever branch backwards, so a label is known before it is used.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "services/flash/agents/agent_image.h"
#include "shared/gen_exit.h"

// The size of a memory access.
enum class Width : uint8_t { Byte = 1, Half = 2, Word = 4 };

constexpr Width width_of(uint8_t bus_bits) {
    return static_cast<Width>(bus_bits / 8);
}

constexpr int32_t bytes_of(Width width) {
    return static_cast<int32_t>(width);
}

// The one of three encodings that belongs to the width.
constexpr uint32_t by_width(Width width, uint32_t byte, uint32_t half, uint32_t word) {
    return width == Width::Byte ? byte : width == Width::Half ? half : word;
}

// How far right a load must be shifted to get the byte that lay at `index` in memory.
constexpr int32_t byte_shift(Width load, int32_t index, std::endian order) {
    return 8 * (order == std::endian::big ? bytes_of(load) - 1 - index : index);
}

// Some chips show old data for a moment after a buffer is confirmed; this many reads outlast that.
inline constexpr int32_t kIgnoredPolls = 32;

// Reading a word of another sector before each poll, which the chips of one process need.
enum class DummyReads { No, Yes };

// What an `scs` buffer agent does once a buffer is confirmed: go on to the next, or wait first.
enum class FinalWait { No, Yes };

struct Label {
    int32_t offset = 0;
};

template <class Word>
class Code {
public:
    // Half of an agent's area; the rest is for its scratch words.
    static constexpr size_t kMaxBytes = kAgentAreaBytes / 2;

    constexpr Label label() const { return {static_cast<int32_t>(count_ * sizeof(Word))}; }
    constexpr std::span<const Word> words() const { return {words_.data(), count_}; }

    // Tells the host that the instructions from `begin` to here are the wait for the chips.
    constexpr void markWaitCycle(Label begin) {
        wait_begin_ = begin;
        wait_end_ = label();
    }

    constexpr AgentImage image() const {
        return {words_.data(), static_cast<uint32_t>(label().offset), 8 * sizeof(Word),
                static_cast<uint32_t>(wait_begin_.offset),
                static_cast<uint32_t>(wait_end_.offset - wait_begin_.offset)};
    }

    // The work of an AgentBuilder.
    void placeIn(std::span<std::byte> buffer, AgentImage& placed) const {
        if (buffer.size() < image().size) return;
        placed = image();
        placed.words = buffer.data();
        copy_template(buffer.data(), words_.data(), placed.size);
    }

    // Whether `builder` gives exactly this code for that bus.
    bool isBuiltBy(AgentBuilder& builder, uint8_t bus_bits) const {
        AgentBuildBuffer buffer{};
        AgentImage built;
        builder(built, buffer, bus_bits);
        return built.words && built.size == image().size &&
               std::memcmp(built.words, &words_, built.size) == 0;
    }

protected:
    constexpr void emit(uint32_t word) {
        GEN_ASSERT(count_ < words_.size());
        words_[count_++] = static_cast<Word>(word);
    }

    constexpr void patch(Label at, uint32_t bits) { words_[at.offset / sizeof(Word)] |= bits; }

    // Bytes from the next instruction to be emitted.
    constexpr int32_t distanceTo(Label target) const { return target.offset - label().offset; }

    static constexpr uint32_t signedField(int32_t value, int bits) {
        GEN_ASSERT(value >= -(1 << (bits - 1)) && value < 1 << (bits - 1));
        return static_cast<uint32_t>(value) & ((1u << bits) - 1);
    }

    static constexpr uint32_t unsignedField(int32_t value, int bits) {
        GEN_ASSERT(value >= 0 && value < 1 << bits);
        return static_cast<uint32_t>(value);
    }

private:
    std::array<Word, kMaxBytes / sizeof(Word)> words_{};
    size_t count_ = 0;
    Label wait_begin_;
    Label wait_end_;
};
