/*
 * Simulates a flash chip that is driven by command sequences. Each write is one bus cycle: step_
 * holds the place in the sequence, and mode_ decides what reads show and which first cycles count.
 * A complete sequence starts a program, erase or unlock operation, and finished() turns its
 * outcome into status bits and perhaps a failed mode. While an operation runs, reads give polling
 * bits or the status register, and writes other than a status request are ignored.
 */
#include "support/chips/amd_chip.h"

#include <bit>
#include <utility>

#include "support/chips/status_register.h"

namespace test {
namespace {

// Two values have two names each, 0x70 and 0x90. The step and the mode decide which meaning
// applies.
enum Command : uint8_t {
    kExitConfirm = 0x00,
    kEnterBypass = 0x20,
    kLoadBuffer = 0x25,
    kProgramBuffer = 0x29,
    kEraseBlock = 0x30,
    kEnterLockRegister = 0x40,
    kUnlock2 = 0x55,
    kReadStatus = 0x70,
    kSoftUnlock = 0x70,
    kClearStatus = 0x71,
    kEraseSetup = 0x80,
    kAutoselect = 0x90,
    kExit = 0x90,
    kQuery = 0x98,
    kProgram = 0xA0,
    kUnlock1 = 0xAA,
    kEnterPersistentBits = 0xC0,
    kEnterDynamicBits = 0xE0,
    kReset = 0xF0,
};

enum PollingBit : uint32_t {
    kBufferAborted = 0x02,
    kEraseToggle = 0x04,
    kEraseStarted = 0x08,
    kTimeExceeded = 0x20,
    kToggle = 0x40,
    kDataPolling = 0x80,
};

// Clear in the lock register once the password mode has been chosen.
constexpr uint32_t kNoPassword = 0x04;

}  // namespace

bool AmdChip::readsArray() const {
    return mode_ == Mode::Array && !busy() && !shows_status_;
}

// Also forgets the errors in the status register, which leaving a mode through its own exit does
// not.
void AmdChip::resetState() {
    mode_ = Mode::Array;
    step_ = Step::First;
    shows_status_ = false;
    status_errors_ = 0;
}

// A requested status goes before the polling bits, and these before whatever the mode shows.
uint32_t AmdChip::output(uint32_t address) {
    if (shows_status_) {
        // On some chips one request is good for one read, and the next read shows the array or
        // polling bits again.
        shows_status_ = !setup_.status_once_per_request;
        const uint32_t reserved = setup_.status_reserved_bit_set ? status::kReserved : 0;
        // While the chip is busy the ready and error bits all read 0, so errors show up together
        // with the ready bit.
        return (busy() ? 0 : status::kReady | status_errors_) | reserved;
    }
    if (busy()) {
        // Shows the time limit bit on an operation that has not failed, so that code which polls
        // must look again before it gives up.
        const bool glitch = faults.time_limit_glitch && endsAfterThisRead();
        return pollingBits() | (glitch ? uint32_t{kTimeExceeded} : 0);
    }
    switch (mode_) {
        case Mode::Array:
        case Mode::Bypass: break;
        case Mode::Autoselect:
            // Just the bank that got the command shows identifiers; the others go on reading the
            // array.
            if (bankAt(address) != autoselect_bank_) break;
            return identifier(address);
        case Mode::Query: return queryByte(address);
        // The bit is inverted: 0 means locked, 1 means not locked in this way.
        case Mode::DynamicBits: return lock(blockAt(address)) != Lock::Dynamic;
        case Mode::PersistentBits: return lock(blockAt(address)) != Lock::Persistent;
        case Mode::LockRegister: return setup_.password_mode ? ~kNoPassword : UINT32_MAX;
        case Mode::Failed: return pollingBits() | kTimeExceeded;
        case Mode::Aborted: return pollingBits() | kBufferAborted;
    }
    return cell(address);
}

uint32_t AmdChip::pollingBits() {
    // Flips on each polling read, so two reads in a row differ while the chip is busy or has
    // failed.
    toggle_ = !toggle_;
    if (erasing_) return kEraseStarted | (toggle_ ? kToggle | kEraseToggle : 0);
    // Bit 7 is the inverse of the last data's bit 7 until programming ends: data of 0x80 reads as
    // 0 there, data of 0x00 as 1.
    return (~last_data_ & kDataPolling) | (toggle_ ? uint32_t{kToggle} : 0);
}

uint32_t AmdChip::bankAt(uint32_t address) const {
    const uint32_t words = setup_.bytes() / (setup_.bits / 8);
    // With 0x400000 words in 4 banks, a bank has 0x100000 words, and address 0x180000 is in bank
    // 1.
    return address / (words / setup_.banks);
}

void AmdChip::finished(Outcome outcome) {
    status_errors_ = 0;
    if (outcome == Outcome::Done) return;
    // erasing_ still tells which kind of operation has just ended, so it must not change before
    // this.
    status_errors_ = erasing_ ? status::kEraseError : status::kProgramError;
    if (outcome == Outcome::LowVoltage) status_errors_ |= status::kLowVoltage;
    // An attempt on a protected block just ends.
    if (outcome == Outcome::Locked) {
        status_errors_ |= status::kLocked;
    } else {
        mode_ = Mode::Failed;
    }
}

// The chip decodes as many address lines as its first unlock address needs.
bool AmdChip::isAt(uint32_t address, uint32_t expected) const {
    const bool lowest_line = setup_.narrowMode() && setup_.decodes_narrow_address;
    // In narrow mode the lowest address line must be 1 for the second unlock address and 0 for the
    // others.
    if (lowest_line && (address & 1) != (expected == setup_.unlock2)) return false;
    // For an unlock1 of 0x555 the mask is 0x7FF, so 0x1555 matches as well.
    return (wideAddress(address) & (std::bit_ceil(setup_.unlock1) - 1)) == expected;
}

void AmdChip::write(uint32_t address, uint32_t data) {
    const auto command = static_cast<uint8_t>(data);
    const bool at_unlock1 = isAt(address, setup_.unlock1);
    const bool second_unlock = command == kUnlock2 && isAt(address, setup_.unlock2);
    // Stands before the busy test because status may be asked for during an operation. It counts
    // just as a first cycle, since later in a sequence the same value can be data or another
    // command.
    if (setup_.status_register && step_ == Step::First && command == kReadStatus && at_unlock1) {
        shows_status_ = true;
        return;
    }
    if (busy()) return;
    shows_status_ = false;

    // A cycle that does not fit ends the sequence without any effect.
    switch (const Step step = std::exchange(step_, Step::First)) {
        case Step::First: firstCycle(address, command); break;
        case Step::Unlock2:
            if (second_unlock) {
                step_ = Step::Command;
            } else if (command == kSoftUnlock && setup_.protection == Protection::SoftLock &&
                       isAt(address, setup_.unlock2)) {
                // In place of the second unlock cycle, in the block that it unlocks.
                if (lock(blockAt(address)) == Lock::Dynamic) setLock(blockAt(address), Lock::None);
            } else if (command == kReset) {
                // A reset is obeyed here too, as if it were the first cycle of a new sequence.
                firstCycle(address, command);
            }
            break;
        case Step::Command: unlockedCommand(address, command); break;
        case Step::EraseUnlock1:
            if (command == kUnlock1 && at_unlock1) step_ = Step::EraseUnlock2;
            break;
        case Step::EraseUnlock2:
            if (second_unlock) step_ = Step::EraseCommand;
            break;
        case Step::EraseCommand:
            if (command != kEraseBlock) break;
            // Set before the start, as the polling bits and finished() depend on it.
            erasing_ = true;
            startErase(blockAt(address));
            break;
        case Step::ProgramData: program({{address, data}}, data); break;
        case Step::BufferCount:
        case Step::BufferData:
        case Step::BufferConfirm: bufferCycle(step, address, data); break;
        // Data with bit 0 clear asks for protection.
        case Step::BitData: changeBit(blockAt(address), (command & 1) == 0); break;
        case Step::BitsEraseConfirm:
            if (command != kEraseBlock || setup_.password_mode) break;
            erasing_ = true;
            // Names no block, because persistent bits are erased together. In password mode the
            // test above prevents it.
            startUnlock(Lock::Persistent);
            break;
        case Step::Exit:
            // Any other data leaves the chip in its mode, and the exit must begin again.
            if (command == kExitConfirm) mode_ = Mode::Array;
            break;
    }
}

// The cases fall through on purpose: an earlier group accepts its own commands and those of the
// groups it falls into.
void AmdChip::firstCycle(uint32_t address, uint8_t command) {
    switch (mode_) {
        case Mode::Array:
        case Mode::Autoselect:
            if (command == kQuery && setup_.query && isAt(address, setup_.query->command_address)) {
                mode_ = Mode::Query;
            }
            if (command == kClearStatus && isAt(address, setup_.unlock1)) status_errors_ = 0;
            [[fallthrough]];
        case Mode::Query:
        case Mode::Failed:
            if (command == kReset) resetState();
            [[fallthrough]];
        // A reset alone does not end an aborted buffer load. It takes the unlock cycles first,
        // after which unlockedCommand() accepts the reset.
        case Mode::Aborted:
            if (command == kUnlock1 && isAt(address, setup_.unlock1)) step_ = Step::Unlock2;
            break;
        case Mode::Bypass:
            if (command == kProgram) step_ = Step::ProgramData;
            if (command == kExit) step_ = Step::Exit;
            break;
        case Mode::PersistentBits:
            if (command == kEraseSetup) step_ = Step::BitsEraseConfirm;
            [[fallthrough]];
        case Mode::DynamicBits:
        case Mode::LockRegister:
            // Only their own exit leaves these modes: a reset command is ignored.
            if (command == kProgram) step_ = Step::BitData;
            if (command == kExit) step_ = Step::Exit;
            break;
    }
}

void AmdChip::unlockedCommand(uint32_t address, uint8_t command) {
    if (command == kReset) return resetState();
    // Past this point commands need the array mode, so one mode cannot be entered straight from
    // another.
    if (mode_ != Mode::Array) return;
    // Tested before the unlock address, because this command is written to an address in the block
    // to be programmed.
    if (command == kLoadBuffer && setup_.buffer_bytes != 0) {
        buffer_block_ = blockAt(address);
        buffer_.clear();
        step_ = Step::BufferCount;
    }
    if (!isAt(address, setup_.unlock1)) return;
    if (command == kAutoselect) {
        mode_ = Mode::Autoselect;
        autoselect_bank_ = bankAt(address);
    }
    if (command == kProgram) step_ = Step::ProgramData;
    if (command == kEraseSetup) step_ = Step::EraseUnlock1;
    if (command == kEnterBypass && setup_.unlock_bypass) mode_ = Mode::Bypass;
    if (setup_.protection != Protection::Advanced) return;
    if (command == kEnterDynamicBits) mode_ = Mode::DynamicBits;
    if (command == kEnterPersistentBits) mode_ = Mode::PersistentBits;
    if (command == kEnterLockRegister) mode_ = Mode::LockRegister;
}

// All cycles address one block, and all data one aligned page of the buffer's size.
void AmdChip::bufferCycle(Step step, uint32_t address, uint32_t data) {
    bool fits = blockAt(address) == buffer_block_;
    if (step == Step::BufferCount) {
        buffer_left_ = announcedWords(data);
        fits = fits && buffer_left_ <= bufferWords();
    } else if (step == Step::BufferData) {
        // A repeated address replaces its data but still uses up one of the announced words.
        buffer_[address] = last_data_ = data;
        --buffer_left_;
        // The map is sorted, so comparing its first and last address covers all of them. With 16
        // words to a page, 0x1E and 0x20 are in pages 1 and 2, and the load is aborted.
        fits = fits &&
               buffer_.begin()->first / bufferWords() == buffer_.rbegin()->first / bufferWords();
    } else if (fits && static_cast<uint8_t>(data) == kProgramBuffer) {
        return program(buffer_, last_data_);
    } else {
        fits = false;
    }

    if (fits) {
        step_ = buffer_left_ == 0 ? Step::BufferConfirm : Step::BufferData;
    } else {
        // Makes the polling bits of the aborted mode follow the last data, as for programming,
        // even if the previous operation was an erase.
        erasing_ = false;
        status_errors_ = status::kProgramError;
        mode_ = Mode::Aborted;
    }
}

void AmdChip::changeBit(uint32_t block, bool protect) {
    const Lock now = lock(block);
    // A block under a persistent or permanent lock keeps it, so the dynamic bit cannot weaken a
    // stronger lock.
    if (mode_ == Mode::DynamicBits && (now == Lock::None || now == Lock::Dynamic)) {
        setLock(block, protect ? Lock::Dynamic : Lock::None);
    } else if (mode_ == Mode::PersistentBits && now != Lock::Permanent) {
        // Its data sheet gives the data of this cycle only as 00: whatever it is, the bit is set.
        setLock(block, Lock::Persistent);
    }
}

void AmdChip::program(const Words& words, uint32_t last_data) {
    // Both fields are set before the start, since polling reads use them while the chip is busy.
    erasing_ = false;
    last_data_ = last_data;
    startProgram(words);
}

}  // namespace test
