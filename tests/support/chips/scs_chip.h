// Chips that take their commands at the address concerned and report in a status register.
#pragma once

#include "support/chips/chip.h"

namespace test {

class ScsChip : public Chip {
public:
    explicit ScsChip(const DataSheet& setup) : Chip(setup) {}

    void write(uint32_t address, uint32_t data) override;
    bool readsArray() const override { return mode_ == Mode::Array; }

private:
    // What a read gives.
    enum class Mode { Array, Identifier, Query, Status, BufferFree, BufferTaken };
    // The cycle that the chip expects next.
    enum class Step {
        Command,
        ProgramData,
        EraseConfirm,
        LockConfirm,
        BufferCount,
        BufferData,
        BufferConfirm,
    };

    uint32_t output(uint32_t address) override;
    void resetState() override;
    void finished(Outcome outcome) override;

    void command(uint32_t address, uint8_t code);
    // False for a cycle that breaks the sequence.
    bool laterCycle(Step step, uint32_t address, uint32_t data);
    bool changeLock(uint32_t block, uint8_t code);

    Mode mode_ = Mode::Array;
    Step step_ = Step::Command;
    // They stay until the status is cleared.
    uint8_t errors_ = 0;
    // The error bit of the running operation.
    uint8_t error_bit_ = 0;
    // Cleared, and no operation started since: the status reads busy on some chips.
    bool cleared_ = false;
    // A buffer has been programmed and its status not yet read as ready.
    bool owes_status_read_ = false;
    // The running operation programs a buffer.
    bool running_buffer_ = false;
    uint32_t buffer_block_ = 0;
    uint32_t buffer_left_ = 0;
    Words buffer_;
};

}  // namespace test
