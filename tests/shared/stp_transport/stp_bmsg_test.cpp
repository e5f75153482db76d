/*
 * Checks the binary form of messages against words written by hand, in both directions. A field is
 * a tag word, with its number above the low byte and its kind and width in that byte, followed by
 * a value or by a length and its bytes. Structures and arrays narrow the search to a region, which
 * the caller keeps from the enter call to the leave call. Fields can be read out of turn, and a
 * global switch decides whether one read that way is marked as used.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "shared/gen_switch.h"
#include "shared/scoped.h"
#include "shared/stp_transport/stp_message.h"
#include "support/captured_messages.h"
#include "support/scripted_connection.h"

namespace {

using test::words;
using testing::ElementsAre;

STPMessage received(const std::string& body, uint32_t flags = 0) {
    const auto size = static_cast<uint32_t>(body.size());
    return {(words({44, size, 0, 0, 0, 0, 15, 0, flags, 0, 0}) + body).data(), 44, size};
}

// The low byte ends in the width of a value, or in 0 where a length in bytes follows. The string
// length 4 counts the closing zero, and a null string has length 0. The array of structures is 29
// bytes long: 16 for the first, then 8 + 5 for the second, whose padding is not counted. The
// counted array has 10 bytes, 4 for the count and 6 for the elements.
const std::string kEveryKind = words({
    0x121, 7,                     // 8 bits
    0x222, 0x1234,                // 16 bits
    0x324, 0xDEADBEEF,            // 32 bits
    0x428, 1,          2,         // 64 bits
    0x534, 0x3FC00000,            // float
    0x638, 0xC0000000, 0,         // double
    0x710, 4,          0x636261,  // "abc"
    0x810, 0,                     // no string
    0x950, 29,         0x40,     8,       0x124,
    10,    0x40,       5,        0x121,   11,  // two structures in an array
    0xA50, 6,          0x20001,  3,            // plain array
    0xB50, 10,         3,        0x20001, 3,   // counted array
    0,
});

TEST(BinaryFields, MatchBytesWrittenByHand) {
    const uint16_t elements[] = {1, 2, 3};
    STPMessage out(0, 0, STPPacketType::Binary, 0, 0, 0, 0, 0);
    out.putTagU8(1, 7);
    out.putTagU16(2, 0x1234);
    out.putTagU32(3, 0xDEADBEEF);
    out.putTagU64(4, 0x1'00000002);
    out.putTagF32(5, 1.5F);
    out.putTagF64(6, -2.0);
    out.putTagString(7, "abc");
    out.putTagString(8, nullptr);
    size_t array = 0;
    size_t element = 0;
    out.beginTagArray(9, array);
    out.beginTagStructAnonymous(element);
    out.putTagU32(1, 10);
    out.endTagStruct(element);
    out.beginTagStructAnonymous(element);
    out.putTagU8(1, 11);
    out.endTagStruct(element);
    out.endTagArray(array);
    out.putTagArray(10, elements, 3, 2);
    out.putTagCountedArray(11, elements, 3, 2);
    // The comparison comes after this call because the expected words include the closing zero;
    // substr then drops the 44 header bytes.
    out.writeHeaderWithSeq(2);
    EXPECT_EQ(out.getPacket().substr(44), kEveryKind);
}

TEST(BinaryFields, AreReadInAnyOrderAndOnlyOnce) {
    STPMessage in = received(kEveryKind);
    EXPECT_EQ(in.getTagU32(1), 7U);
    size_t count = 0;
    EXPECT_EQ(in.getTagCountedArray<uint16_t>(11, count).get()[2], 3);
    EXPECT_EQ(count, 3U);
    // Left unset on purpose of the check below: only three elements were sent, so the 0 in the
    // fourth slot must come from getTagArray.
    uint16_t elements[4];
    in.getTagArray(10, elements, 4, 2);
    EXPECT_THAT(elements, ElementsAre(1, 2, 3, 0));

    // Asking with hasTag does not use a field up, as these three are still read further down.
    for (const int32_t id : {2, 7, 9}) EXPECT_TRUE(in.hasTag(id)) << id;
    STPTagRegion array;
    STPTagRegion element;
    in.enterTagArray(9, array);
    // The array holds two structures. Entering a third gives an empty region whose fields read as
    // 0, and the loop can leave it in the normal way.
    for (const uint32_t value : {10, 11, 0}) {
        in.enterTagStructElement(element);
        // Field 3 is still unread in the message around the array, but the region keeps it out of
        // sight.
        EXPECT_EQ(in.getTagU32(3), 0U);
        EXPECT_EQ(in.getTagU32(1), value);
        in.leaveTagStruct(element);
    }
    in.leaveTagArray(array);

    EXPECT_EQ(in.getTagString(8), nullptr);
    EXPECT_STREQ(in.getTagStringRef(7), "abc");
    EXPECT_EQ(in.getTagF64(6), -2.0);
    EXPECT_EQ(in.getTagF32(5), 1.5F);
    EXPECT_EQ(in.getTagU64(4), 0x1'00000002U);
    EXPECT_EQ(in.getTagU64(3), 0xDEADBEEFU);
    EXPECT_EQ(in.getTagU16(2), 0x1234);
    for (const int32_t id : {-1, 1, 2, 7, 12, 0xFFFFFF}) EXPECT_FALSE(in.hasTag(id)) << id;

    // A 64-bit value normally has its upper word first; with this flag the lower word comes first,
    // so the words 1 and 2 swap their parts.
    EXPECT_EQ(received(words({0x428, 1, 2}), 0x200).getTagU64(4), 0x2'00000001U);
}

TEST(BinaryFields, WithoutMarkingAFieldFoundOutOfTurnIsFoundAgain) {
    GSwitch_Set(&gswitch::FixOutOfOrderSTPTagFinding, false);
    // The switch is global, so it has to be set back even when the test ends early, or later tests
    // would run without marking.
    const ScopeExit restore([] { GSwitch_Set(&gswitch::FixOutOfOrderSTPTagFinding, true); });
    STPMessage in = received(words({0x124, 1, 0x124, 2, 0x324, 0, 0x224, 3, 0x224, 4}));
    // The braces guarantee evaluation from left to right. Both fields 1 are read in turn and move
    // the position on, but the unread field 3 then blocks the way, so field 2 is found twice at
    // the same place.
    const uint32_t values[] = {in.getTagU32(1), in.getTagU32(1), in.getTagU32(2), in.getTagU32(2)};
    EXPECT_THAT(values, ElementsAre(1, 2, 3, 3));
}

TEST(BinaryFields, ALongListBehindAnUnknownFieldIsReadInLinearTime) {
    constexpr uint32_t kCount = 500'000;
    // The unread field 9 in front puts each following read out of turn. Starting over from it each
    // time would take about 125 billion steps for 500,000 fields.
    std::string body = words({0x924, 0});
    for (uint32_t i = 0; i < kCount; ++i) body += words({0x124, i});
    STPMessage in = received(body);
    for (uint32_t i = 0; i < kCount; ++i) ASSERT_EQ(in.getTagU32(1), i);
}

TEST(BinaryFields, ALengthThatCannotBeTrueMakesTheFieldAbsent) {
    test::CapturedMessages messages;
    // In the first body the length plus the 8 bytes of tag and length wraps to 0 in 32 bits, so a
    // scan that trusted it would stand still. The others claim more than is there or break off
    // within a value, a length or a tag.
    const std::string bodies[] = {words({0x240, 0xFFFFFFF8, 0x124, 5}),
                                  words({0x240, 100, 0x124, 5}),
                                  words({0x110, 0xFFFFFFFC, 0x41}),
                                  words({0x110, 0x7FFFFFFF, 0x41}),
                                  words({0x150, 0x80000000, 1, 1}),
                                  words({0x128, 5}),
                                  words({0x110}),
                                  "\x24\1"};
    for (const std::string& body : bodies) {
        EXPECT_EQ(received(body).findTag(1), 0U);
        EXPECT_EQ(received(body).getTagString(1), nullptr);
    }

    // An inner field cannot reach beyond the structure around it.
    STPMessage in = received(words({0x140, 8, 0x210, 4, 0x324, 5, 0x440, 0}));
    STPTagRegion outer;
    // The structure is 8 bytes long, just enough for the tag and length of field 2, whose 4 bytes
    // would already belong to field 3. Leaving goes by the outer length, so field 3 is read
    // intact.
    in.enterTagStruct(1, outer);
    EXPECT_FALSE(in.hasTag(2));
    in.leaveTagStruct(outer);
    EXPECT_EQ(in.getTagU32(3), 5U);
    // Drops the warnings so far, so that the last check sees only the one for the empty structure,
    // which counts as present.
    messages.take();
    EXPECT_EQ(in.findTag(4), 0x440U);
    EXPECT_THAT(messages.take(), ElementsAre("warning: findTag: Length is 0"));
}

}  // namespace
