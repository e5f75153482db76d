#include "services/flash/agents/blackfin/assembler.h"
#include "services/flash/agents/catalogue.h"

namespace blackfin {
namespace {

constexpr PointerReg cursor = P0, table = P1, halfword_count = P3, entry_address = P2;
constexpr DataReg crc = R3, data = R0, entry = R1;

constexpr Assembler crc_agent(std::endian order) {
    Assembler code;
    code.loop(halfword_count, data, [&] {
        code.loadNext16(data, cursor);
        for (int32_t i = 0; i < bytes_of(Width::Half); ++i) {
            code.move(entry, data);
            if (const int32_t shift = byte_shift(Width::Half, i, order))
                code.shiftRight(entry, shift);
            code.xor_(entry, entry, crc);
            code.lowByte(entry, entry);
            code.move(entry_address, entry);
            code.indexWords(entry_address, table, entry_address);
            code.load32(entry, entry_address);
            code.shiftRight(crc, 8);
            code.xor_(crc, crc, entry);
        }
    });
    code.nop();
    return code;
}

constexpr auto kLittleEndian = crc_agent(std::endian::little);
constexpr auto kBigEndian = crc_agent(std::endian::big);

}  // namespace

constinit const CrcImages kCrc = {kLittleEndian.image(), kBigEndian.image()};

}  // namespace blackfin
