#include "services/flash/amd/amd_block.h"

#include "services/flash/amd/amd.h"
#include "services/flash/driver_jedec/host_calls.h"

namespace {

AmdUnlockAddresses unlock_addresses(const FlashBank& bank, uint64_t origin) {
    return {origin + amd_unlock_addr(bank, 1), origin + amd_unlock_addr(bank, 2)};
}

}  // namespace

uint16_t amd_unlock_addr(const FlashBank& bank, int which) {
    const uint32_t chip_address = which == 1 ? bank.chip.unlock1 : bank.chip.unlock2;
    // In one chip's own bytes.
    const uint32_t unit = amd_addr_unit(bank);
    auto offset = static_cast<uint16_t>(chip_address * unit);
    // A chip wired to half its width has one more address line, below those of its full words.
    // The alternating bits of the usual second address (2AA in words, 555 in bytes) go on into
    // it: an address whose low byte in bytes is that of 554 takes the extra line as well.
    constexpr uint32_t kLowByte = 0xFF;
    const bool half_width = unit == 2 * bank.chipBytes();
    const bool alternating = (chip_address * 2 & kLowByte) == (kAmdUnlock2 * 2 & kLowByte);
    if (which == 2 && half_width && alternating) {
        offset = static_cast<uint16_t>(offset + bank.chipBytes());
    }
    return static_cast<uint16_t>(offset * bank.interleave());
}

std::optional<AmdBlock> AmdBlock::open(uint64_t bi, int32_t number, einfo* e) {
    const auto block = FlashBlock::open(bi, number, e);
    if (!block) return std::nullopt;
    const uint64_t origin = block->chip.unlock_at_base ? fd_get_base_address(bi) : block->address;
    if (origin == kInvalidAddress) {
        report(e, EINFO_FAILED, kNoBaseAddressText);
        return std::nullopt;
    }
    return AmdBlock{*block, unlock_addresses(*block, origin),
                    unlock_addresses(*block, block->address)};
}

void AmdBlock::send(std::initializer_list<Cycle> cycles, CmdMask mask, einfo* e) const {
    for (const Cycle& cycle : cycles) write(cycle.address, word(cycle.command, mask), e);
}

void AmdBlock::sendUnlocked(AmdUnlockAddresses at, AmdCommand command, CmdMask mask,
                            einfo* e) const {
    send({{at.u1, AmdCommand::Unlock1}, {at.u2, AmdCommand::Unlock2}, {at.u1, command}}, mask, e);
}

void AmdBlock::reset(einfo* e) const {
    if (chip.process == arch_info::kDummyReadProcess) read(address + wordBytes(), nullptr);
    send({{address, AmdCommand::Reset}}, CmdMask::Ignore, e);
}

// A reset is sent to the block itself, so it does not need the unlock addresses.
void amd_reset(uint64_t bi, int32_t number) {
    if (const auto block = FlashBlock::open(bi, number, nullptr)) AmdBlock{*block}.reset();
}
