#include "support/chips/bank.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace test {
namespace {

uint32_t with_byte(uint32_t word, uint32_t shift, uint8_t byte) {
    return (word & ~(uint32_t{UINT8_MAX} << shift)) | uint32_t{byte} << shift;
}

// Whether the two chips fill their lanes and are divided into blocks alike.
bool same_layout(const DataSheet& a, const DataSheet& b) {
    const auto same_region = [](const Region& x, const Region& y) {
        return x.blocks == y.blocks && x.block_bytes == y.block_bytes;
    };
    return a.bits == b.bits && std::equal(a.regions.begin(), a.regions.end(), b.regions.begin(),
                                          b.regions.end(), same_region);
}

}  // namespace

uint64_t load_number(std::span<const uint8_t> bytes, bool big_endian) {
    uint64_t value = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        value = value << 8 | bytes[big_endian ? i : bytes.size() - 1 - i];
    }
    return value;
}

void store_number(std::span<uint8_t> bytes, uint64_t value, bool big_endian) {
    for (size_t i = 0; i < bytes.size(); ++i, value >>= 8) {
        bytes[big_endian ? bytes.size() - 1 - i : i] = static_cast<uint8_t>(value);
    }
}

const DataSheet& BankWiring::sheetOf(uint32_t index) const {
    const auto own = differing.find(index);
    return own != differing.end() ? own->second : chip;
}

Bank::Bank(const BankWiring& setup, bool big_endian)
    : setup_(setup), big_endian_(big_endian), chip_bytes_(setup.chip.bits / 8) {
    if (!setup.differing.empty() && setup.differing.rbegin()->first >= setup.chips) {
        throw std::invalid_argument("a differing chip beyond the end of the bank");
    }
    for (uint32_t i = 0; i < setup.chips; ++i) {
        const DataSheet& sheet = setup.sheetOf(i);
        if (!same_layout(sheet, setup.chip)) {
            throw std::invalid_argument("the chips of a bank differ in width or blocks");
        }
        chips_.push_back(Chip::create(sheet));
    }
    for (const Region& region : setup.chip.regions) {
        for (uint32_t i = 0; i < region.blocks; ++i) {
            blocks_.push_back({size_, region.block_bytes * setup.chips});
            size_ += blocks_.back().bytes;
        }
    }
}

Bank::Place Bank::locate(uint32_t offset) const {
    offset %= size_;
    const uint32_t byte = offset % chip_bytes_;
    const uint32_t lane = big_endian_ != setup_.swapped_lanes ? chip_bytes_ - 1 - byte : byte;
    return {*chips_[offset / chip_bytes_ % setup_.chips], offset / busBytes(), lane * 8};
}

uint32_t Bank::aligned(uint32_t offset, uint32_t bytes) const {
    return offset - offset % std::min(bytes, busBytes());
}

uint64_t Bank::read(uint32_t offset, uint32_t bytes) {
    std::array<uint8_t, sizeof(uint64_t)> data{};
    const uint32_t start = aligned(offset, bytes);
    uint32_t word = 0;
    for (uint32_t i = 0; i < bytes; ++i) {
        const Place place = locate(start + i);
        if (i % chip_bytes_ == 0) word = place.chip.read(place.word);
        const auto held = cache_.find(start + i);
        data.at(i) =
            held != cache_.end() ? held->second : static_cast<uint8_t>(word >> place.shift);
    }
    const uint64_t value = load_number({data.data(), bytes}, big_endian_);
    if (tracing) trace.push_back({false, offset, bytes, value});
    return value;
}

void Bank::write(uint32_t offset, uint32_t bytes, uint64_t value) {
    if (tracing) trace.push_back({true, offset, bytes, value});
    std::array<uint8_t, sizeof(uint64_t)> data{};
    store_number({data.data(), bytes}, value, big_endian_);
    const uint32_t start = aligned(offset, bytes);
    uint32_t word = UINT32_MAX >> (32 - setup_.chip.bits);
    for (uint32_t i = 0; i < bytes; ++i) {
        const Place place = locate(start + i);
        word = with_byte(word, place.shift, data.at(i));
        if (cached) {
            cache_[start + i] = data.at(i);
        } else if ((i + 1) % chip_bytes_ == 0 || i + 1 == bytes) {
            place.chip.write(place.word, word);
        }
    }
}

Bytes Bank::contents(uint32_t offset, uint32_t bytes) const {
    Bytes result(bytes);
    for (uint8_t& byte : result) {
        const Place place = locate(offset++);
        byte = static_cast<uint8_t>(place.chip.cell(place.word) >> place.shift);
    }
    return result;
}

void Bank::preload(uint32_t offset, std::span<const uint8_t> bytes) {
    for (const uint8_t byte : bytes) {
        const Place place = locate(offset++);
        place.chip.setCell(place.word, with_byte(place.chip.cell(place.word), place.shift, byte));
    }
}

void Bank::setLock(uint32_t block, Lock lock) {
    for (const auto& chip : chips_) chip->setLock(block, lock);
}

void Bank::setFaults(const ChipFaults& faults) {
    for (const auto& chip : chips_) chip->faults = faults;
}

void Bank::stickBit(uint32_t offset, uint32_t bit, bool level) {
    const Place place = locate(offset);
    place.chip.faults.stuck = ChipFaults::StuckBits{place.word, 1u << (place.shift + bit), level};
}

void Bank::hangProgrammingAt(uint32_t offset) {
    const Place place = locate(offset);
    place.chip.faults.program_hangs_at = place.word;
}

bool Bank::readsArray() const {
    return std::all_of(chips_.begin(), chips_.end(),
                       [](const auto& chip) { return chip->readsArray(); });
}

void Bank::settle() {
    for (const auto& chip : chips_) chip->settle();
}

void Bank::reset() {
    cache_.clear();
    for (const auto& chip : chips_) chip->reset();
}

}  // namespace test
