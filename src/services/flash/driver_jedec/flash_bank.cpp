#include "services/flash/driver_jedec/flash_bank.h"

#include <algorithm>

#include "services/flash/driver_jedec/host_calls.h"

std::optional<FlashBank> FlashBank::open(uint64_t bi, einfo* e) {
    const uint64_t ti = fd_get_ti(bi);
    const arch_info chip = load_arch_info(bi);
    const int32_t device_bits = fd_get_device_bits(bi);
    const int32_t chip_bits = fd_get_chip_bits(bi);
    if (!is_supported_bus(device_bits, chip_bits)) {
        report(e, EINFO_FAILED, "Flash bank not detected or unsupported (%d-bit bus, %d-bit chips)",
               device_bits, chip_bits);
        return std::nullopt;
    }
    return FlashBank{bi, ti, static_cast<uint8_t>(device_bits), static_cast<uint8_t>(chip_bits),
                     chip};
}

uint32_t FlashBank::usableBufferBytes() const {
    const uint64_t most_words = low_bits(chip_bits) + 1;
    const uint64_t words = std::min<uint64_t>(chip.buf_size / chipBytes(), most_words);
    return static_cast<uint32_t>(words) * chipBytes();
}

bool FlashBank::checkRange(const AddressRange& range, einfo* e) const {
    if (range.size == 0) return true;
    const AddressRange flash{fd_get_base_address(bi), fd_f2_device_size(bi)};
    // Compared by offset, an unknown base would let the range wrap round to address 0.
    if (flash.start == kInvalidAddress) {
        report(e, EINFO_FAILED, kNoBaseAddressText);
        return false;
    }
    if (!range_inside(flash, range, e)) return false;
    if (range.start % wordBytes() == 0) return true;
    report(e, EINFO_FAILED, "Flash address 0x%.8I64x is not aligned to the bus", range.start);
    return false;
}

uint64_t FlashBank::read(uint64_t address, einfo* e) const {
    return fd_target_read(ti, address, device_bits, e);
}

void FlashBank::write(uint64_t address, uint64_t word, einfo* e) const {
    fd_target_write(ti, address, device_bits, word, e);
}

std::optional<FlashBlock> FlashBlock::open(uint64_t bi, int32_t block, einfo* e) {
    const auto bank = FlashBank::open(bi, e);
    if (!bank) return std::nullopt;
    const uint64_t address = fd_f2_block_address(bi, block);
    if (address == kInvalidAddress) {
        report(e, EINFO_FAILED, "Block %d has no address", block);
        return std::nullopt;
    }
    return FlashBlock{*bank, block, address};
}

bool FlashBlock::checkRange(const AddressRange& range, einfo* e) const {
    if (range.size == 0) return true;
    const AddressRange block{address, fd_f2_block_size(bi, number)};
    if (!block.holds(range)) {
        report(e, EINFO_FAILED,
               "The %I64u bytes at 0x%.8I64x are not inside block %d (0x%.8I64x, %I64u bytes)",
               range.size, range.start, number, block.start, block.size);
        return false;
    }
    return FlashBank::checkRange(range, e);
}

bool range_inside(const AddressRange& flash, const AddressRange& range, einfo* e) {
    if (flash.holds(range)) return true;
    report(e, EINFO_FAILED,
           "The %I64u bytes at 0x%.8I64x are not inside the flash (0x%.8I64x, %I64u bytes)",
           range.size, range.start, flash.start, flash.size);
    return false;
}

std::optional<BlockExtent> block_inside_flash(uint64_t bi, int32_t block, einfo* e) {
    const uint64_t base = fd_get_base_address(bi);
    BlockExtent extent{{base, fd_f2_device_size(bi)},
                       {fd_f2_block_address(bi, block), fd_f2_block_size(bi, block)}};
    if (extent.block.start == kInvalidAddress) {
        report(e, EINFO_FAILED, "Block %d has no address", block);
        return std::nullopt;
    }
    // Where the flash begins is not known: the block is as good as anywhere in it.
    if (base == kInvalidAddress) extent.flash.start = extent.block.start;
    if (!range_inside(extent.flash, extent.block, e)) return std::nullopt;
    return extent;
}

uint64_t bank_buffer_word(uint64_t bi, std::span<const uint8_t> data, size_t offset) {
    const int32_t device_bits = fd_get_device_bits(bi);
    if (!is_supported_bus(device_bits, 8)) return 0;
    return word_from_bytes(data.subspan(std::min(offset, data.size())), device_bits / 8,
                           fd_is_big_endian(fd_get_ti(bi)));
}

bool is_erased(std::span<const uint8_t> data) {
    return std::all_of(data.begin(), data.end(), [](uint8_t byte) { return byte == kErasedByte; });
}
