// A flash chip at its pins. This base is the cell array with its locks and its busy periods; the
// command state machines derive from it. Addresses count words of the width the chip is wired for.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "support/chips/data_sheet.h"

namespace test {

class Chip {
public:
    static std::unique_ptr<Chip> create(const DataSheet& setup);
    virtual ~Chip() = default;

    ChipFaults faults;

    // One bus cycle each.
    uint32_t read(uint32_t address);
    virtual void write(uint32_t address, uint32_t data) = 0;

    // Lets a running operation finish, unless it never does.
    void settle();
    // The reset pin: abandons any operation and returns to read mode.
    void reset();
    virtual bool readsArray() const = 0;

    // The cells and locks, behind the state machine's back.
    uint32_t cell(uint32_t address) const;
    void setCell(uint32_t address, uint32_t value) { cells_.at(address) = value; }
    Lock lock(uint32_t block) const { return locks_.at(block); }
    void setLock(uint32_t block, Lock lock) { locks_.at(block) = lock; }

protected:
    enum class Outcome { Done, Failed, Locked, LowVoltage };
    using Words = std::map<uint32_t, uint32_t>;

    explicit Chip(const DataSheet& setup);

    virtual uint32_t output(uint32_t address) = 0;
    virtual void resetState() = 0;
    // The end of a busy period.
    virtual void finished(Outcome outcome) = 0;

    void startProgram(const Words& words);
    void startErase(uint32_t block);
    // Clears all locks of that kind.
    void startUnlock(Lock kind);
    bool busy() const { return operation_ != nullptr; }
    // Whether the operation ends before the next read.
    bool endsAfterThisRead() const { return busy() && !endless_ && reads_left_ == 0; }

    uint32_t blockAt(uint32_t address) const;
    // The address without the line that the narrow mode adds.
    uint32_t wideAddress(uint32_t address) const { return address >> setup_.narrowMode(); }
    uint32_t identifier(uint32_t address) const;
    uint32_t queryByte(uint32_t address) const;
    uint32_t bufferWords() const { return setup_.buffer_bytes / (setup_.bits / 8); }
    // The number of words that a buffer command announces with this data.
    uint32_t announcedWords(uint32_t data) const;

    const DataSheet setup_;

private:
    void start(uint32_t reads, bool endless, std::function<Outcome()> operation);

    const uint32_t ones_;
    const std::vector<uint8_t> query_table_;
    std::vector<uint32_t> cells_;
    // With the end of the chip as its last entry.
    std::vector<uint32_t> block_starts_{0};
    std::vector<Lock> locks_;
    std::function<Outcome()> operation_;
    uint32_t reads_left_ = 0;
    bool endless_ = false;
};

}  // namespace test
