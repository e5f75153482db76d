#include "support/chips/scs_chip.h"

#include <utility>

#include "support/chips/status_register.h"

namespace test {
namespace {

enum Command : uint8_t {
    kSetLock = 0x01,
    kProgramAlternate = 0x10,
    kErase = 0x20,
    kProgram = 0x40,
    kClearStatus = 0x50,
    kLockSetup = 0x60,
    kReadStatus = 0x70,
    kReadIdentifier = 0x90,
    kQuery = 0x98,
    kConfirm = 0xD0,
    kLoadBuffer = 0xE8,
    kReadArray = 0xFF,
};

constexpr uint8_t kSequenceError = status::kEraseError | status::kProgramError;

}  // namespace

void ScsChip::resetState() {
    mode_ = Mode::Array;
    step_ = Step::Command;
    errors_ = 0;
    cleared_ = false;
    owes_status_read_ = false;
}

uint32_t ScsChip::output(uint32_t address) {
    switch (mode_) {
        case Mode::Array: break;
        case Mode::Identifier: return identifier(address);
        case Mode::Query: return queryByte(address);
        case Mode::Status:
            if (busy() || (cleared_ && setup_.status_busy_after_clear)) return 0;
            owes_status_read_ = false;
            return status::kReady | errors_;
        case Mode::BufferFree:
            return status::kReady | (setup_.extended_status_for_buffer ? 0 : errors_);
        case Mode::BufferTaken: return 0;
    }
    return cell(address);
}

void ScsChip::finished(Outcome outcome) {
    if (outcome != Outcome::Done && running_buffer_ && setup_.array_after_failed_buffer) {
        mode_ = Mode::Array;
    }
    if (outcome != Outcome::Done && faults.error_bits) {
        errors_ |= *faults.error_bits;
        return;
    }
    if (outcome != Outcome::Done) errors_ |= error_bit_;
    if (outcome == Outcome::Locked) errors_ |= status::kLocked;
    if (outcome == Outcome::LowVoltage) errors_ |= status::kLowVoltage;
}

void ScsChip::write(uint32_t address, uint32_t data) {
    const auto code = static_cast<uint8_t>(data);
    if (busy()) {
        // The answer to a buffer command is latched: it must be given again to get another.
        if (code == kLoadBuffer && setup_.buffer_bytes != 0) mode_ = Mode::BufferTaken;
        if (code == kReadStatus) mode_ = Mode::Status;
        return;
    }
    const Step step = std::exchange(step_, Step::Command);
    if (step == Step::Command) return command(address, code);
    mode_ = Mode::Status;
    if (!laterCycle(step, address, data)) {
        errors_ |= kSequenceError;
        step_ = Step::Command;
        const bool buffer =
            step == Step::BufferCount || step == Step::BufferData || step == Step::BufferConfirm;
        if (buffer && setup_.array_after_failed_buffer) mode_ = Mode::Array;
    }
}

void ScsChip::command(uint32_t address, uint8_t code) {
    const auto begin = [this](Step step, Mode mode = Mode::Status) {
        step_ = step;
        mode_ = mode;
    };
    const bool starts_operation =
        code == kProgram || code == kProgramAlternate || code == kErase || code == kLoadBuffer;
    if (starts_operation) cleared_ = false;
    if (code == kClearStatus) {
        errors_ = 0;
        cleared_ = true;
    } else if (code == kReadStatus) {
        mode_ = Mode::Status;
    } else if (code == kReadIdentifier) {
        mode_ = Mode::Identifier;
    } else if (code == kQuery && setup_.query) {
        mode_ = Mode::Query;
    } else if (code == kProgram || code == kProgramAlternate) {
        begin(Step::ProgramData);
    } else if (code == kErase) {
        begin(Step::EraseConfirm);
    } else if (code == kLockSetup && setup_.protection != Protection::None) {
        begin(Step::LockConfirm);
    } else if (code == kLoadBuffer && setup_.buffer_bytes != 0 && owes_status_read_) {
        // The chips that need the status read after a buffer take the request as a broken one.
        errors_ |= kSequenceError;
        mode_ = Mode::Status;
    } else if (code == kLoadBuffer && setup_.buffer_bytes != 0) {
        buffer_block_ = blockAt(address);
        buffer_.clear();
        begin(Step::BufferCount, Mode::BufferFree);
    } else if (code == kReadArray || (mode_ != Mode::Identifier && mode_ != Mode::Query)) {
        // Only the read-array command ends the id and query modes; elsewhere a code that the chip
        // does not know reads the array as well.
        mode_ = Mode::Array;
    }
}

bool ScsChip::laterCycle(Step step, uint32_t address, uint32_t data) {
    const auto code = static_cast<uint8_t>(data);
    const uint32_t block = blockAt(address);
    error_bit_ = status::kProgramError;
    running_buffer_ = false;
    switch (step) {
        case Step::Command: return false;
        case Step::ProgramData: startProgram({{address, data}}); return true;
        case Step::EraseConfirm:
            error_bit_ = status::kEraseError;
            if (code == kConfirm) startErase(block);
            return code == kConfirm;
        case Step::LockConfirm: return changeLock(block, code);
        case Step::BufferCount:
            buffer_left_ = announcedWords(data);
            step_ = Step::BufferData;
            return block == buffer_block_ && buffer_left_ <= bufferWords();
        case Step::BufferData:
            buffer_[address] = data;
            step_ = --buffer_left_ == 0 ? Step::BufferConfirm : Step::BufferData;
            return true;
        case Step::BufferConfirm: break;
    }
    // The data lies within one aligned page of the buffer's size, in the block of the command.
    const uint32_t first = buffer_.begin()->first;
    const uint32_t last = buffer_.rbegin()->first;
    const bool fits = code == kConfirm && first / bufferWords() == last / bufferWords() &&
                      block == buffer_block_ && blockAt(first) == block;
    if (fits) {
        startProgram(buffer_);
        running_buffer_ = true;
        owes_status_read_ = setup_.status_after_buffer;
    }
    return fits;
}

bool ScsChip::changeLock(uint32_t block, uint8_t code) {
    error_bit_ = status::kEraseError;
    if (setup_.locked_down) return code == kSetLock || code == kConfirm;
    if (code == kSetLock) {
        if (lock(block) == Lock::None) setLock(block, Lock::Dynamic);
    } else if (code != kConfirm) {
        return false;
    } else if (setup_.protection == Protection::LockBits) {
        startUnlock(Lock::Dynamic);
    } else if (lock(block) == Lock::Dynamic) {
        setLock(block, Lock::None);
    }
    return true;
}

}  // namespace test
