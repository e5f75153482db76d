#include "services/flash/agents/catalogue.h"
#include "services/flash/agents/ppc/assembler.h"

namespace ppc {
namespace {

constexpr Reg table = r1, crc = r3, cursor = r4, last_word = r5;
constexpr Reg data = r6, entry = r7, left = r8;

constexpr Assembler crc_agent(std::endian order) {
    Assembler code;
    const auto next = code.label();
    code.lwz(data, cursor);
    for (int32_t i = 0; i < bytes_of(Width::Word); ++i) {
        code.srwi(entry, data, byte_shift(Width::Word, i, order));
        code.xor_(entry, entry, crc);
        code.clrlslwi(entry, entry, 24, 2);  // the low byte, as an offset into a table of words
        code.loadx(Width::Word, entry, table, entry);
        code.srwi(crc, crc, 8);
        code.xor_(crc, crc, entry);
    }
    code.subDot(left, last_word, cursor);
    code.addi(cursor, cursor, bytes_of(Width::Word));
    code.bgt(next);
    code.nop();
    return code;
}

constexpr auto kLittleEndian = crc_agent(std::endian::little);
constexpr auto kBigEndian = crc_agent(std::endian::big);

}  // namespace

constinit const CrcImages kCrc = {kLittleEndian.image(), kBigEndian.image()};

}  // namespace ppc
