// The `scs` command set: chips that take a command at the address it concerns, and show their
// progress in a status register.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "services/flash/driver_jedec/agent_copy.h"
#include "services/flash/driver_jedec/arch_info.h"
#include "services/flash/driver_jedec/einfo.h"
#include "services/flash/driver_jedec/flash_bank.h"

enum class ScsCommand : uint8_t {
    ReadArray = 0xFF,
    ReadIdentifier = 0x90,
    ReadStatus = 0x70,
    ClearStatus = 0x50,
    LockSetup = 0x60,
    EraseSetup = 0x20,
    Program = 0x40,
    WriteToBuffer = 0xE8,
    Confirm = 0xD0,
};

// The status bits by which the chips refuse data: program, voltage and lock errors. They stay set
// until the status is cleared.
inline constexpr uint8_t kScsProgramErrors = 0x10 | 0x08 | 0x02;

inline uint64_t scs_word(const FlashBank& bank, ScsCommand command) {
    return bank.commandWord(static_cast<uint8_t>(command));
}

inline void scs_send(const FlashBank& bank, uint64_t address, ScsCommand command, einfo* e) {
    bank.write(address, scs_word(bank, command), e);
}

inline StatusBits scs_status_bits(const FlashBank& bank) {
    return {bank.readyMask(), bank.commandWord(kScsProgramErrors)};
}

// What an agent's run is judged by: the status, asked for at `address`.
inline StatusRequest scs_status_request(const FlashBank& bank, uint64_t address) {
    return {address, scs_word(bank, ScsCommand::ReadStatus)};
}

// Bytes from one identifier address of a chip to the next.
inline uint32_t scs_addr_unit(const FlashBank& bank) {
    return bank.addressUnit();
}

// Read the ids into `chip` if the bank is `chips` chips of 8 or of 16 bits, with `unit` bytes from
// one id to the next. They leave the chips in read-identifier mode.
bool scs_read_id_x8(uint64_t base, uint64_t bi, uint16_t unit, uint8_t chips, bool set_ports,
                    arch_info& chip);
bool scs_read_id_x16(uint64_t base, uint64_t bi, uint16_t unit, uint8_t chips, bool set_ports,
                     arch_info& chip);

void scs_reset(uint64_t bi, int32_t block);

// Whether any chip locks the block. Leaves the chips in read-identifier mode.
bool scs_block_locked(const FlashBlock& block, einfo* e);
// Clears the block's lock bits, if any is set and the host allows that.
void scs_unlock_block(const FlashBlock& block, einfo* e);

// Clears the status and starts the erase, without unlocking.
void scs_send_erase(const FlashBlock& block, einfo* e);
// Unlocks the block first. The erase has no time-out.
void scs_start_block_erase(uint64_t bi, int32_t block, einfo* e);
bool scs_block_erase_done(uint64_t bi, int32_t block, einfo* e);

// The error bits that the chips carried into a request, which stay set until they are cleared.
// A request reads the status before its first programming command and clears it only when it
// shows an error, right before that command, so that each error bit it sees later is its own. Some
// chips read busy after a clear until an operation starts: nothing may wait for ready in between.
class ScsCarriedErrors {
public:
    // Reads the status at `address` once the chips are ready, unless that has been done. False
    // when they do not become ready, reported as a programming error at `address`, or when the
    // host failed.
    bool check(const FlashBank& bank, uint64_t address, einfo* e);
    // Checks, then clears the errors found, once. The caller's next command to the chips must be
    // the programming command that the clear prepares.
    bool clearBeforeProgramming(const FlashBank& bank, uint64_t address, einfo* e);

private:
    enum class State { Unread, ToClear, Clean };
    State state_ = State::Unread;
};

// Does not unlock, and leaves the chips showing their status. Before its first programming
// command it clears the error bits that the chips carried in, if there are any.
void scs_program_direct(uint64_t bi, int32_t block, std::span<const uint8_t> data,
                        uint64_t start_addr, einfo* e);
// How the chips take data: `m5m` chips have no write buffer, whatever their table says.
enum class ScsProgramming { AsTheChipsAllow, WordByWord };
// The same, as a part of a request whose other parts share `carried`; the chips must be ready.
void scs_program_part(uint64_t bi, std::span<const uint8_t> data, uint64_t start_addr,
                      ScsCarriedErrors& carried, einfo* e,
                      ScsProgramming how = ScsProgramming::AsTheChipsAllow);

void scs_copy_to_flash(uint64_t bi, int32_t block, uint64_t buf_start_addr, uint64_t buf_end_addr,
                       uint64_t flash_start_addr, einfo* e);
bool scs_driver_valid(uint64_t bi, const arch_info& chip, std::string& message);

// The bus-wide word at `offset` of `data`, in the target's byte order.
inline uint64_t scs_buffer_word(uint64_t bi, std::span<const uint8_t> data, size_t offset) {
    return bank_buffer_word(bi, data, offset);
}
