#include "services/flash/agents/catalogue.h"
#include "services/flash/agents/thumb/assembler.h"

namespace thumb {
namespace {

constexpr Reg table = r0, cursor = r1, end = r2, crc = r3, byte_mask = r6;
constexpr Reg data = r4, entry = r5;

constexpr Assembler crc_agent(Width w, std::endian order) {
    Assembler code;
    const auto next = code.label();
    code.ldr(w, data, cursor);
    for (int32_t i = 0; i < bytes_of(w); ++i) {
        code.lsrs(entry, data, byte_shift(w, i, order));
        code.eors(entry, crc);
        code.ands(entry, byte_mask);
        code.lsls(entry, entry, 2);
        code.ldr(Width::Word, entry, table, entry);
        code.lsrs(crc, crc, 8);
        code.eors(crc, entry);
    }
    code.adds(cursor, bytes_of(w));
    // The sign of the difference is right also for a block that ends at 2^31 or 2^32.
    code.cmp(cursor, end);
    code.bmi(next);
    code.b(code.label());
    return code;
}

constexpr auto kBytes = crc_agent(Width::Byte, std::endian::little);
constexpr auto kLittleEndian = crc_agent(Width::Half, std::endian::little);
constexpr auto kBigEndian = crc_agent(Width::Half, std::endian::big);

}  // namespace

constinit const AgentImage kCrcByBytes = kBytes.image();
constinit const CrcImages kCrc = {kLittleEndian.image(), kBigEndian.image()};

}  // namespace thumb
