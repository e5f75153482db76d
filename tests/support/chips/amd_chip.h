// Chips whose commands start with two unlock cycles and that report progress on their data lines.
#pragma once

#include "support/chips/chip.h"

namespace test {

class AmdChip : public Chip {
public:
    explicit AmdChip(const DataSheet& setup) : Chip(setup) {}

    void write(uint32_t address, uint32_t data) override;
    bool readsArray() const override;

private:
    // What the chip stays in between commands.
    enum class Mode {
        Array,
        Autoselect,
        Query,
        Bypass,
        DynamicBits,
        PersistentBits,
        LockRegister,
        Failed,   // until a reset command
        Aborted,  // until an unlocked reset command
    };
    // The cycle that it expects next.
    enum class Step {
        First,
        Unlock2,
        Command,
        EraseUnlock1,
        EraseUnlock2,
        EraseCommand,
        ProgramData,
        BufferCount,
        BufferData,
        BufferConfirm,
        BitData,
        BitsEraseConfirm,
        Exit,
    };

    uint32_t output(uint32_t address) override;
    void resetState() override;
    void finished(Outcome outcome) override;

    bool isAt(uint32_t address, uint32_t expected) const;
    void firstCycle(uint32_t address, uint8_t command);
    void unlockedCommand(uint32_t address, uint8_t command);
    void bufferCycle(Step step, uint32_t address, uint32_t data);
    void changeBit(uint32_t block, bool protect);
    void program(const Words& words, uint32_t last_data);
    uint32_t pollingBits();
    uint32_t bankAt(uint32_t address) const;

    Mode mode_ = Mode::Array;
    uint32_t autoselect_bank_ = 0;
    Step step_ = Step::First;
    bool shows_status_ = false;
    uint8_t status_errors_ = 0;
    bool erasing_ = false;
    bool toggle_ = false;
    uint32_t last_data_ = 0;
    uint32_t buffer_block_ = 0;
    uint32_t buffer_left_ = 0;
    Words buffer_;
};

}  // namespace test
