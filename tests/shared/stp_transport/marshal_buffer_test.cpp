/*
 * Packs values into a MarshalBuffer and reads them back, checking the exact bytes between the two.
 * Writing appends at the end while reading moves its own position, so one buffer serves both
 * directions. A flag selects the word order and whether arrays carry their element size, and must
 * be the same for both. Other tests give it short or false content and expect bounded results.
 */
#include "shared/stp_transport/marshal_buffer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/scripted_connection.h"

namespace {

using test::words;
using testing::ElementsAre;

// Callers use the buffer after the string is gone, so they rely on it keeping its own copy of the
// bytes.
MarshalBuffer holding(const std::string& bytes) {
    return {bytes.data(), bytes.size()};
}

TEST(MarshalBuffer, AlignsValuesAndOrdersWordsByItsFlag) {
    const uint64_t longs[] = {0x5'00000006};
    for (const bool low_first : {false, true}) {
        MarshalBuffer buffer;
        buffer.setLowWordFirst(low_first);
        buffer.putU8(0xAB);
        buffer.putU16(0x1234);
        buffer.putU8(7);
        buffer.putU64(0x1'00000002);
        buffer.putF64(1.0);
        buffer.putString("ab");
        buffer.putString(nullptr);
        buffer.putCountedArray(longs, 1, 8);
        EXPECT_EQ(buffer.content(),
                  low_first ? words({0x123400AB, 7, 2, 1, 0, 0x3FF00000, 3, 0x6261, 0, 1, 8, 6, 5})
                            : words({0x123400AB, 7, 1, 2, 0x3FF00000, 0, 3, 0x6261, 0, 1, 5, 6}));

        EXPECT_EQ(buffer.getU8(), 0xAB);
        EXPECT_EQ(buffer.getU16(), 0x1234);
        EXPECT_EQ(buffer.getU8(), 7);
        EXPECT_EQ(buffer.getU64(), 0x1'00000002U);
        EXPECT_EQ(buffer.getF64(), 1.0);
        EXPECT_STREQ(buffer.getString().get(), "ab");
        // A null string is written as length 0 and comes back as null. "ab" has length 3, its
        // terminator included.
        EXPECT_EQ(buffer.getString(), nullptr);
        size_t count = 0;
        EXPECT_EQ(*buffer.getCountedArray<uint64_t>(count), longs[0]);
        EXPECT_EQ(count, 1U);
    }
}

TEST(MarshalBuffer, ShortContentReadsAsANarrowerValueOrNothing) {
    const std::pair<std::string, uint32_t> cases[] = {
        {"", 0}, {"\1", 1}, {"\1\2", 0x201}, {"\1\2\3", 0}, {"\1\2\3\4", 0x4030201}};
    for (const auto& [bytes, value] : cases) {
        MarshalBuffer buffer = holding(bytes);
        EXPECT_EQ(buffer.getU32(), value);
        EXPECT_EQ(buffer.remaining(), 0U);
    }

    uint32_t elements[] = {9, 9, 9, 9};
    holding(words({1, 2}) + "\3").getArray(elements, 4, 4);
    // In an array, an element that is not complete becomes 0, not the narrower 3, and the missing
    // ones are overwritten with 0 as well.
    EXPECT_THAT(elements, ElementsAre(1, 2, 0, 0));
}

TEST(MarshalBuffer, LengthsFromTheWireAreBoundedByTheContent) {
    EXPECT_EQ(holding(words({5}) + "abcd").getString(), nullptr);
    EXPECT_EQ(holding(words({0xFFFFFFFF}) + "abcd").getString(), nullptr);
    EXPECT_STREQ(holding(words({4}) + "abcd").getString().get(), "abcd");
    // There is no NUL after the four bytes. getString still returns a terminated string, but
    // getStringRef refuses.
    EXPECT_EQ(holding(words({4}) + "abcd").getStringRef(), nullptr);

    size_t count = 0;
    // Only 8 bytes follow the count, so it is reduced to 8 / 4 = 2 elements.
    EXPECT_EQ(holding(words({0xFFFFFFFF, 7, 8})).getCountedArray<uint32_t>(count).get()[1], 8U);
    EXPECT_EQ(count, 2U);
    // With the flag set, the word after the count is the element size; a size of 0 gives no array
    // and a count of 0.
    MarshalBuffer sizeless = holding(words({0xFFFFFFFF, 0, 8}));
    sizeless.setLowWordFirst(true);
    EXPECT_EQ(sizeless.getCountedArray<uint32_t>(count), nullptr);
    EXPECT_EQ(count, 0U);
}

TEST(MarshalBuffer, SelfDescribingArraysConvertTheirElements) {
    const uint16_t stored[] = {0x1234, 0xABCD};
    MarshalBuffer buffer;
    buffer.setLowWordFirst(true);
    buffer.putArray(stored, 2, 2);

    uint64_t wider[2];
    uint8_t narrower[2];
    size_t offset = 0;
    // The caller's offset is used and advanced here, not the read position, so the next call reads
    // the same array again.
    buffer.getArrayAt(offset, wider, 2, 8);
    buffer.getArray(narrower, 2, 1);
    EXPECT_THAT(wider, ElementsAre(0x1234, 0xABCD));
    // A narrower element keeps the low byte: 0xABCD becomes 0xCD.
    EXPECT_THAT(narrower, ElementsAre(0x34, 0xCD));
    // The size takes 2 bytes and the elements 2 * 2, so the offset ends at 6.
    EXPECT_EQ(offset, 6U);
}

TEST(MarshalBuffer, PositionsStayInsideTheContent) {
    MarshalBuffer buffer;
    buffer.grow(4);
    EXPECT_EQ(buffer.capacity(), 18U);
    // Nothing is stored yet and 10 bytes would fit into the 18, but grow enlarges the buffer
    // regardless.
    buffer.grow(10);
    EXPECT_EQ(buffer.capacity(), 46U);

    buffer.putText("abcdefghijkl");
    size_t offset = 1;
    // The offset is first aligned from 1 to 4, then 8 bytes are replaced, leaving "abcd11112222"
    // and the offset at 12.
    buffer.patchU64(offset, 0x31313131'32323232);
    EXPECT_EQ(offset, 12U);
    buffer.seekRead(20);
    EXPECT_EQ(buffer.readOffset(), 12U);
    // Moving back too far stops at the start, just as seeking to 20 stopped at the end.
    buffer.skip(-100);
    EXPECT_EQ(buffer.getU8(), 'a');
    buffer.seekFromEnd(9);
    // Reading stands at 12 - 9 = 3; the 3 bytes before it are dropped, and "d11112222" remains to
    // be limited to 7.
    EXPECT_EQ(buffer.compact(), 3U);
    buffer.limit(7);
    EXPECT_EQ(buffer.content(), "d111122");
}

TEST(MarshalBuffer, ConvertsLineEndsAcrossChunksAndReadsLines) {
    MarshalBuffer buffer;
    // A CR at the end of a chunk must wait for the next character, even across an empty chunk.
    // Followed by a LF it is dropped; followed by d it is kept.
    for (const std::string chunk : {"a\r\nb\r", "", "\nc\r", "d"}) {
        buffer.appendText(chunk.data(), chunk.size());
    }
    EXPECT_EQ(buffer.content(), "a\nb\nc\rd");
    // Conversion starts at byte 2, so only the second LF gains a CR and the 7 bytes become 8.
    EXPECT_EQ(buffer.lfToCrlf(2), 8U);

    EXPECT_STREQ(buffer.readLine(false).get(), "a");
    EXPECT_STREQ(buffer.readLine(false).get(), "b\r");
    // The rest has no line end. With false it stays unread, and with true it is returned as the
    // last line.
    EXPECT_EQ(buffer.readLine(false), nullptr);
    EXPECT_STREQ(buffer.readLine(true).get(), "c\rd");
    EXPECT_EQ(buffer.readLine(true), nullptr);
}

}  // namespace
