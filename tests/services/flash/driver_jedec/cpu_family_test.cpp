/*
 * Checks how a processor's description string, and in some cases its registers, becomes a family
 * and subtype number. The helper puts the string on the board and asks the driver, and both tests
 * compare the resulting pair. One board serves all rows of a test, so a result must not depend on
 * the string asked before it.
 */
#include "services/flash/driver_jedec/cpu_family.h"

#include <gmock/gmock.h>

#include "support/linked_driver.h"

namespace test {
namespace {

// The family and subtype by their numbers.
std::pair<int, int> identify(Board& board, const char* cpu_string) {
    board.cpu_string = cpu_string;
    const TargetCpu cpu = get_cpu_family(Board::kTi);
    return {static_cast<int>(cpu.family), static_cast<int>(cpu.subtype)};
}

TEST(CpuFamily, FollowsTheNameOrTheNumericId) {
    const struct {
        const char* text;
        int family;
        // Rows without a subtype of their own expect 13.
        int subtype = 13;
    } cases[] = {
        {"", 9},
        {"MIPS32r2", 0},
        {"bcm7115", 0},
        {"bcm71150", 9},
        {"powerpc", 1},
        {"ppc755", 1},
        {"mcf5485", 3},
        {"ColdFire", 3},
        {"arm7tdmi-s", 4, 0},
        {"arm7tdmi", 4},
        {"ARM1136JF-S", 4},
        {"thumb2", 9},
        {"Blackfin 537", 5},
        {"ID1812", 9},
        {"idle", 9},
        {"id12345", 9},
        {"id0300", 9},
        {"id0307", 9},
        {"id0308", 3},
        {"id0a44", 7},
        {"id0a45", 0},
        {"id10cc", 2},
        {"id1048", 1, 2},
        {"id104f", 1, 8},
        {"id1001", 1},
        {"id1100", 6},
        {"id1800", 9},
        {"id1802", 4, 1},
        {"id180f", 4, 4},
        {"id1812", 4, 5},
        {"id182a", 4, 0},
        {"id1821", 4, 9},
        {"id1845", 4, 11},
        {"id1831", 4, 12},
        {"id1836", 4, 10},
        {"id2400", 5},
        {"id3200", 8},
        {"id1812,min25", 4, 7},
        {"id12,maj18", 4, 5},
        {"id1800,min102", 4},
        {"id1802,minx", 4, 1},
        {"id02,maj118", 9},
    };
    LinkedDriver board;
    // The parts of an id combine: "id12,maj18" gives the same pair as "id1812". A major of 118 is
    // not cut to 18, so "id02,maj118" stays at family 9.
    for (const auto& [text, family, subtype] : cases) {
        EXPECT_EQ(identify(board, text), std::pair(family, subtype)) << text;
    }
}

TEST(CpuFamily, IsRefinedByRegisters) {
    LinkedDriver board;
    board.target.setReg("ID", 0x41059260);
    // Only bit 32 is set, so a value cut to 32 bits would read as 0. With these registers "id1812"
    // moves from subtype 5 to 6, and "id104f" moves from family 1 to 2 but keeps subtype 8.
    board.target.setReg("RAM_VLE", uint64_t{1} << 32);
    EXPECT_EQ(identify(board, "id1812"), std::pair(4, 6));
    EXPECT_EQ(identify(board, "PowerPC"), std::pair(2, 13));
    EXPECT_EQ(identify(board, "id104f"), std::pair(2, 8));
}

}  // namespace
}  // namespace test
