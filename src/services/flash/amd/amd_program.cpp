// Programming through single target accesses. A word is done when it reads back as written, and a
// buffer when its last word does and then all of it reads back. The last word may be all ones, so
// every write is checked as well.
#include <algorithm>
#include <vector>

#include "services/flash/amd/amd.h"
#include "services/flash/amd/amd_block.h"
#include "services/flash/driver_jedec/chip_poll.h"

namespace {

using enum AmdCommand;

constexpr uint64_t kDummyReadAddressBits = 0xFF00;

class DirectProgrammer {
public:
    DirectProgrammer(const AmdBlock& block, std::span<const uint8_t> data, uint64_t start, einfo* e)
        : block_(block), data_(data), start_(start), e_(e) {}

    void run() {
        if (block_.chip.buf_size != 0 && block_.device_bits == 8) return programBuffers();
        big_endian_ = fd_is_big_endian(block_.ti);
        if (!readPartialWord()) return;
        if (!block_.chip.unlock_bypass) {
            programWords();
            return;
        }
        if (sendUnlocked(EnterBypass) && programWords()) {
            send({{block_.unlock.u1, Exit1}, {block_.unlock.u1, Exit2}});
        }
    }

private:
    bool write(uint64_t address, uint64_t word) const {
        block_.write(address, word, e_);
        return !failed(e_);
    }

    bool send(std::initializer_list<AmdBlock::Cycle> cycles) const {
        block_.send(cycles, CmdMask::Ignore, e_);
        return !failed(e_);
    }

    bool sendUnlocked(AmdCommand command) const {
        block_.sendUnlocked(block_.unlock, command, CmdMask::Ignore, e_);
        return !failed(e_);
    }

    std::span<const uint8_t> piece(size_t offset, size_t size) const {
        return data_.subspan(offset, std::min(size, data_.size() - offset));
    }

    // These chips fail when asked to turn a 0 into a 1, so a last word that the data fills only
    // in part is completed with what the flash holds there.
    bool readPartialWord() {
        const size_t offset = data_.size() - data_.size() % block_.wordBytes();
        if (is_erased(data_.subspan(offset))) return true;
        block_.reset(e_);
        partial_word_ = block_.read(start_ + offset, e_);
        return !failed(e_);
    }

    bool programWords() const {
        for (size_t offset = 0; offset < data_.size(); offset += block_.wordBytes()) {
            const auto bytes = piece(offset, block_.wordBytes());
            if (is_erased(bytes)) continue;
            const uint64_t word =
                word_from_bytes(bytes, block_.wordBytes(), big_endian_, partial_word_);
            if (!programWord(start_ + offset, word)) return false;
        }
        return true;
    }

    bool programWord(uint64_t address, uint64_t word) const {
        const bool bypass = block_.chip.unlock_bypass;
        const bool announced = bypass ? send({{address, Program}}) : sendUnlocked(Program);
        if (!announced || !write(address, word)) return false;
        if (bypass && block_.chip.process == arch_info::kDummyReadProcess) {
            block_.read(address ^ kDummyReadAddressBits, e_);
        }
        return awaitData(address, word, address);
    }

    // On an 8-bit bus, so a byte is a word. The chips abort a buffer that leaves its aligned page.
    void programBuffers() const {
        const auto [u1, u2] = block_.unlock;
        const size_t page = block_.usableBufferBytes();
        for (size_t offset = 0; offset < data_.size();) {
            const uint64_t address = start_ + offset;
            const auto bytes = piece(offset, page - address % page);
            const size_t last = bytes.size() - 1;
            if (!send({{u1, Unlock1}, {u2, Unlock2}, {address, WriteToBuffer}}) ||
                !write(address, block_.word(last, CmdMask::Ignore))) {
                return;
            }
            fd_target_writearray8(block_.ti, address, bytes, false, false, e_);
            if (failed(e_) || !send({{address, ProgramBuffer}})) return;
            if (!awaitData(address + last, bytes[last], address) || !readsBack(address, bytes)) {
                return;
            }
            offset += bytes.size();
        }
    }

    // The chips check only the bits that they were asked to clear, and its last word tells only
    // that the buffer has ended. A bit that should be 1 may still be 0 anywhere in it.
    bool readsBack(uint64_t address, std::span<const uint8_t> bytes) const {
        std::vector<uint8_t> flash(bytes.size());
        const size_t got = fd_target_readarray8(block_.ti, address, flash, e_);
        if (failed(e_)) return false;
        const auto differs = std::mismatch(bytes.begin(), bytes.end(), flash.begin()).first;
        if (got == bytes.size() && differs == bytes.end()) return true;
        report_programming_error(e_, address + std::min<size_t>(differs - bytes.begin(), got));
        return false;
    }

    bool awaitData(uint64_t address, uint64_t expected, uint64_t reported_address) const {
        const auto matches = [&] { return block_.read(address, e_) == expected; };
        if (!failed(e_) && poll_chip(kProgramPollSeconds, e_, matches)) return true;
        report_programming_error(e_, reported_address);
        return false;
    }

    const AmdBlock& block_;
    std::span<const uint8_t> data_;
    uint64_t start_ = 0;
    einfo* e_ = nullptr;
    bool big_endian_ = false;
    uint64_t partial_word_ = 0;
};

}  // namespace

void amd_program_direct(uint64_t bi, int32_t number, std::span<const uint8_t> data,
                        uint64_t start_addr, einfo* e) {
    const auto block = AmdBlock::open(bi, number, e);
    if (block && block->checkRange({start_addr, data.size()}, e)) {
        DirectProgrammer(*block, data, start_addr, e).run();
    }
}

uint64_t amd_buffer_word(uint64_t bi, std::span<const uint8_t> data, size_t offset) {
    return bank_buffer_word(bi, data, offset);
}

bool amd_buffer_word_selftest(uint64_t bi) {
    struct Case {
        int32_t bits;
        bool big_endian;
        size_t offset;
        uint64_t word;
    };
    static constexpr uint8_t kBytes[] = {7, 6, 5, 4, 3, 2, 1, 0};
    static constexpr Case kCases[] = {{8, true, 6, 1},
                                      {16, false, 4, 0x0203},
                                      {32, true, 0, 0x07060504},
                                      {64, false, 0, 0x0001020304050607}};
    return std::all_of(std::begin(kCases), std::end(kCases), [bi](const Case& c) {
        fd_set_device_ports(bi, c.bits, 8);
        fd_set_big_endian(fd_get_ti(bi), c.big_endian);
        return amd_buffer_word(bi, kBytes, c.offset) == c.word;
    });
}
