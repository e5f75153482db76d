#include "services/flash/agents/catalogue.h"
#include "services/flash/agents/mips/assembler.h"

namespace mips {
namespace {

constexpr Reg table = r1, crc = r3, cursor = r4, last_word = r5;
constexpr Reg data = r6, entry = r7, left = r8;

constexpr Assembler crc_agent(std::endian order) {
    Assembler code;
    code.sll(crc, crc, 0);  // a 64-bit core shifts only sign-extended words correctly
    const auto next = code.label();
    code.load(Width::Word, data, cursor);
    code.subu(left, last_word, cursor);
    for (int32_t i = 0; i < bytes_of(Width::Word); ++i) {
        code.srl(entry, data, byte_shift(Width::Word, i, order));
        code.xor_(entry, entry, crc);
        code.andi(entry, entry, UINT8_MAX);
        code.sll(entry, entry, 2);
        code.addu(entry, entry, table);
        code.load(Width::Word, entry, entry);
        code.srl(crc, crc, 8);
        code.xor_(crc, crc, entry);
    }
    code.bgtz(left, next);
    code.addiu(cursor, cursor, bytes_of(Width::Word));  // delay slot
    code.nop();
    return code;
}

constexpr auto kLittleEndian = crc_agent(std::endian::little);
constexpr auto kBigEndian = crc_agent(std::endian::big);

}  // namespace

constinit const CrcImages kCrc = {kLittleEndian.image(), kBigEndian.image()};

}  // namespace mips
