// Programming through single target accesses, a word or a write buffer at a time.
//
// Nothing is read back, so every access is checked: after a lost command, or one repeated for want
// of its answer, the chips would take the data for commands. Bytes that complete a last word are
// ones, which these chips leave alone.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>

#include "services/flash/driver_jedec/chip_poll.h"
#include "services/flash/scs/scs.h"

namespace {

using enum ScsCommand;

// Bypasses the allocation hooks: a lack of memory must cost the request, not the process.
using WordMemory = std::unique_ptr<void, void (*)(void*)>;

class DirectProgrammer {
public:
    DirectProgrammer(const FlashBank& bank, ScsCarriedErrors& carried, einfo* e)
        : bank_(bank), e_(e), big_endian_(fd_is_big_endian(bank.ti)), carried_(carried) {}

    void run(std::span<const uint8_t> data, uint64_t start, ScsProgramming how) {
        const bool buffered = how == ScsProgramming::AsTheChipsAllow &&
                              bank_.chip.has_write_buffer && bank_.interleave() == 1 &&
                              bank_.usableBufferBytes() > bank_.wordBytes();
        const size_t step = buffered ? bank_.usableBufferBytes() : bank_.wordBytes();
        for (size_t offset = 0; offset < data.size();) {
            const uint64_t address = start + offset;
            // A write buffer holds one aligned page: the chips refuse one that crosses it.
            const size_t room = step - address % step;
            const auto chunk = data.subspan(offset, std::min(room, data.size() - offset));
            offset += chunk.size();
            if (is_erased(chunk)) continue;
            // Had before the status is cleared: the buffer command must follow the clear.
            if (buffered && !memory_ && !allocate(step)) return;
            if (!carried_.clearBeforeProgramming(bank_, address, e_)) return;
            if (!(buffered ? programBuffer(address, chunk) : programWord(address, chunk))) return;
        }
        if (in_progress_ && buffered) {
            awaitBuffer(*in_progress_);
        } else if (in_progress_) {
            awaitStatus(*in_progress_);
        }
    }

private:
    bool write(uint64_t address, uint64_t word) const {
        bank_.write(address, word, e_);
        return !failed(e_);
    }

    bool send(uint64_t address, ScsCommand command) const {
        return write(address, scs_word(bank_, command));
    }

    // The chips are ready for the first word: the status has been read, or cleared right before.
    bool programWord(uint64_t address, std::span<const uint8_t> bytes) {
        if (in_progress_ && (!send(address, ReadStatus) || !awaitStatus(address))) return false;
        in_progress_ = address;
        return send(address, Program) &&
               write(address, word_from_bytes(bytes, bank_.wordBytes(), big_endian_));
    }

    // Room for the words of a whole buffer. Had before the chips grant their buffer: without it,
    // they would be left waiting for data, and take the next command for it.
    bool allocate(size_t buffer_bytes) {
        memory_.reset(std::calloc(buffer_bytes / bank_.wordBytes(), bank_.wordBytes()));
        if (!memory_) report(e_, EINFO_FAILED, "Out of memory for endianness swap");
        return memory_ != nullptr;
    }

    bool programBuffer(uint64_t address, std::span<const uint8_t> bytes) {
        const size_t words = (bytes.size() + bank_.wordBytes() - 1) / bank_.wordBytes();
        if (!awaitStatus(address, WriteToBuffer)) return false;
        in_progress_ = address;
        return write(address, bank_.commandWord(words - 1)) &&
               fillBuffer(address, bytes, words, memory_.get()) && send(address, Confirm) &&
               (!bank_.chip.sr_after_buffer_program || awaitBuffer(address));
    }

    // Ends a buffer that the chips granted but is not to be programmed: a word of ones, and a
    // command in place of the confirm, at which the chips drop the buffer with nothing written.
    void abandonBuffer(uint64_t address) const {
        einfo own;
        const auto cycle = [&](uint64_t word) {
            if (!failed(&own)) bank_.write(address, word, &own);
        };
        cycle(bank_.commandWord(0));
        cycle(low_bits(bank_.device_bits));
        cycle(scs_word(bank_, ReadArray));
    }

    // A lone chip is at most 32 bits wide.
    bool fillBuffer(uint64_t address, std::span<const uint8_t> bytes, size_t words,
                    void* memory) const {
        switch (bank_.device_bits) {
            case 8:
                return writeWords<uint8_t>(fd_target_writearray8, address, bytes, words, memory);
            case 16:
                return writeWords<uint16_t>(fd_target_writearray16, address, bytes, words, memory);
            default:
                return writeWords<uint32_t>(fd_target_writearray32, address, bytes, words, memory);
        }
    }

    template <class Word>
    bool writeWords(void write_array(uint64_t, uint64_t, std::span<const Word>, bool, bool, einfo*),
                    uint64_t address, std::span<const uint8_t> bytes, size_t count,
                    void* memory) const {
        auto* const words = static_cast<Word*>(memory);
        for (size_t i = 0; i < count; ++i) {
            words[i] = static_cast<Word>(
                word_from_bytes(bytes.subspan(i * sizeof(Word)), sizeof(Word), big_endian_));
        }
        write_array(bank_.ti, address, {words, count}, false, false, e_);
        return !failed(e_);
    }

    // Awaits a buffer that has been confirmed, and judges it from a status asked for once it has
    // ended: some chips read the array once a buffer has failed, from the read at which it ends.
    bool awaitBuffer(uint64_t address) {
        return awaitStatus(address, ReadStatus) && awaitStatus(address, ReadStatus);
    }

    // Waits until every chip is ready, sending `request` before each read, and judges the chunk
    // that was in progress.
    bool awaitStatus(uint64_t address, std::optional<ScsCommand> request = {}) {
        uint64_t status = 0;
        const bool ready = poll_chip(kProgramPollSeconds, e_, [&] {
            if (request && !send(address, *request)) return false;
            status = bank_.read(address, e_);
            return bank_.isReady(status);
        });
        // The chunk that hung, or failed, is the one in progress, if any.
        if (!ready) {
            report_programming_error(e_, in_progress_.value_or(address));
            return false;
        }
        if ((status & bank_.commandWord(kScsProgramErrors)) != 0) {
            report_programming_error(e_, in_progress_.value_or(address));
            // The chips that show the error as they grant a buffer are waiting for its count.
            if (request == WriteToBuffer) abandonBuffer(address);
            return false;
        }
        // A free write buffer does not mean that the chunk before it is done.
        if (request != WriteToBuffer) in_progress_.reset();
        return true;
    }

    const FlashBank& bank_;
    einfo* e_ = nullptr;
    bool big_endian_ = false;
    ScsCarriedErrors& carried_;
    std::optional<uint64_t> in_progress_;    // the address of the chunk not yet awaited
    WordMemory memory_{nullptr, std::free};  // for the words of a buffer in the target's order
};

}  // namespace

bool ScsCarriedErrors::check(const FlashBank& bank, uint64_t address, einfo* e) {
    if (state_ != State::Unread) return true;
    uint64_t status = 0;
    // An error bit means nothing while a chip is busy.
    const bool ready = poll_chip(kProgramPollSeconds, e, [&] {
        scs_send(bank, address, ReadStatus, e);
        status = failed(e) ? 0 : bank.read(address, e);
        return bank.isReady(status);
    });
    if (failed(e)) return false;
    if (!ready) {
        report_programming_error(e, address);
        return false;
    }
    state_ = (status & bank.commandWord(kScsProgramErrors)) != 0 ? State::ToClear : State::Clean;
    return true;
}

bool ScsCarriedErrors::clearBeforeProgramming(const FlashBank& bank, uint64_t address, einfo* e) {
    if (!check(bank, address, e)) return false;
    const bool to_clear = std::exchange(state_, State::Clean) == State::ToClear;
    if (to_clear) scs_send(bank, address, ClearStatus, e);
    return !failed(e);
}

void scs_program_direct(uint64_t bi, int32_t, std::span<const uint8_t> data, uint64_t start_addr,
                        einfo* e) {
    ScsCarriedErrors carried;
    scs_program_part(bi, data, start_addr, carried, e);
}

void scs_program_part(uint64_t bi, std::span<const uint8_t> data, uint64_t start_addr,
                      ScsCarriedErrors& carried, einfo* e, ScsProgramming how) {
    const auto bank = FlashBank::open(bi, e);
    if (bank && bank->checkRange({start_addr, data.size()}, e)) {
        DirectProgrammer(*bank, carried, e).run(data, start_addr, how);
    }
}
