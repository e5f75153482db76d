/*
 * Checks the text form of messages: fields printed into an outgoing message are read back from its
 * body, and texts written by hand cover odd and broken input. A message being read has a scan
 * position, which fields read in turn move forward, while one found further on leaves those before
 * it readable. Starting a structure or array stores the outer scope in a variable of the caller,
 * and the matching end call needs that variable to get out again.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <random>

#include "shared/stp_transport/stp_message.h"
#include "support/captured_messages.h"
#include "support/scripted_connection.h"

namespace {

using testing::ElementsAre;

// A received message whose text runs to the last byte, without a closing zero word.
STPMessage unterminated(const std::string& text) {
    const auto size = static_cast<uint32_t>(text.size());
    // The eight header words fill 32 bytes, so the text begins at offset 32. A zero byte behind
    // the text lies outside the size given here, so readers must stop by the size.
    return {(test::words({32, size, 0, 0, 0, 0, 14, 0}) + text).data(), 32, size};
}

TEST(AsciiFields, AreWrittenWithEveryBlankAndReadBack) {
    const std::array<uint16_t, 3> elements = {0, 0x10, 0xFFFF};
    STPMessage out = STPMessage::named("msg");
    out.printNamedNum("n", 0xDEADBEEF);
    // A 64-bit number is printed as its upper half without leading zeros, then eight digits for
    // the lower half: 5 becomes 0x0 and 00000005, and 0xAB00000001 becomes 0xab and 00000001.
    out.printNamedLnum("small", 5);
    out.printNamedLnum("big", 0xAB00000001);
    out.printNamedString("s", "a\\b\"c\nd");
    out.printNamedString("none", nullptr);
    out.printNamedRawString("raw", "x\\y");
    out.printNamedStructStart("r");
    out.printNamedArrayStart("data", 3);
    out.printHexElements<uint16_t>(elements);
    out.printArrayEnd();
    out.printStructEnd();
    out.printNamedWord("w", "word");
    out.printNamedArrayStart("open", -1);
    out.printArrayEnd();
    const std::string text = out.getBody();
    EXPECT_EQ(text,
              R"(msg n:0xdeadbeef small:0x000000005 big:0xab00000001 s:"a\\b\"c\nd" none:null )"
              R"(raw:"x\y" r:{ data:(0x3 )[ 0x0 0x10 0xffff  ]  } w:word open:[  ] )");

    STPMessage in = STPMessage::fromText(text);
    EXPECT_EQ(in.parseWord(), "msg");
    EXPECT_EQ(in.parseNamedNum("n"), 0xDEADBEEF);
    EXPECT_EQ(in.parseNamedLnum("small"), 5U);
    EXPECT_EQ(in.parseNamedLnum("big"), 0xAB00000001U);
    EXPECT_STREQ(in.parseNamedString("s").get(), "a\\b\"c\nd");
    EXPECT_EQ(in.parseNamedString("none"), nullptr);
    EXPECT_EQ(in.parseNamedRawString("raw"), "x\\y");
    STPAsciiScope record = 0;
    STPAsciiScope array = 0;
    ASSERT_TRUE(in.parseNamedStructStart(record, "r"));
    EXPECT_EQ(in.parseNamedArrayStart(array, "data"), 3);
    // The nines show which slots are written: three numbers are read into four slots, and the last
    // is cleared to 0 although the returned count stays 3.
    std::array<uint16_t, 4> read = {9, 9, 9, 9};
    EXPECT_EQ(in.parseNumElements<uint16_t>(read), 3U);
    EXPECT_THAT(read, ElementsAre(0, 0x10, 0xFFFF, 0));
    in.parseArrayEnd(array);
    in.parseStructEnd(record);
    EXPECT_EQ(in.parseNamedWord("w"), "word");
}

TEST(AsciiFields, ANullInAListOfTextsLeavesTheOthersAsTheyWereSent) {
    // A null must stay distinct from the quoted text "null", and reading it has to use up its
    // place, or the texts behind it would shift by one.
    const char* const texts[] = {"a", nullptr, "", nullptr, "null"};
    STPMessage out = STPMessage::named("m");
    out.printNamedArrayStart("texts", static_cast<int32_t>(std::size(texts)));
    for (const char* text : texts) out.printQuotedString(text);
    out.printArrayEnd();
    out.printNamedNum("after", 7);

    STPMessage in = STPMessage::fromText(out.getBody());
    in.parseWord();
    STPAsciiScope outer = 0;
    ASSERT_EQ(in.parseNamedArrayStart(outer, "texts"), std::ssize(texts));
    for (const char* text : texts) EXPECT_STREQ(in.parseString().get(), text);
    in.parseArrayEnd(outer);
    EXPECT_EQ(in.parseNamedNum("after"), 7U);
}

TEST(AsciiFields, RawBytesGoOutUnchangedUnlessTheFirstIsZero) {
    STPMessage out = STPMessage::named("m");
    // The length decides how much is taken, so "xyz" with 2 gives xy. A leading zero byte drops
    // the whole piece, the q included, and quotes and backslashes are not escaped.
    out.printBytes("xyz", 2);
    out.printBytes("\0q", 2);
    out.printBytes("w", 0);
    out.printBytes("\"a\\", 3);
    EXPECT_STREQ(out.getBody(), "m xy\"a\\");
}

TEST(AsciiFields, NumbersAndStringsInTheirOddForms) {
    // Only a small x starts a hex number, so 0X10 stops at the X and gives 0. A leading zero does
    // not mean octal here, and values too wide keep their low 32 bits.
    const std::pair<const char*, uint32_t> numbers[] = {{"12", 12},
                                                        {"0xaB", 0xAB},
                                                        {"0X10", 0},
                                                        {"0x", 0},
                                                        {"-1", 0xFFFFFFFF},
                                                        {"+010", 10},
                                                        {"0x123456789", 0x23456789},
                                                        {"12ab", 12},
                                                        {"\"5\"", 0}};
    for (const auto& [text, value] : numbers)
        EXPECT_EQ(unterminated(text).parseNum(), value) << text;

    // The escape \n becomes a newline, while \t merely loses its backslash. Without a closing
    // quote the rest of the text is the value, but if that ends in a lone backslash it comes back
    // undecoded. Null means that there was no string, as opposed to an empty one.
    const std::pair<const char*, const char*> strings[] = {
        {R"("")", ""},     {R"("a\tb")", "atb"}, {R"("cut\n)", "cut\n"}, {R"("a\nb\)", R"(a\nb\)"},
        {"bare", nullptr}, {"", nullptr}};
    for (const auto& [text, value] : strings) {
        EXPECT_STREQ(unterminated(text).parseString().get(), value) << text;
    }
}

TEST(AsciiFields, AreFoundInAnyOrderButNotBeforeTheScanPosition) {
    // The name block also occurs inside a quoted text, inside r and at the start of block_count,
    // and none of these may match at the outer level. The closing braces in t and a must not end r
    // early.
    const char* text =
        R"(block_count:1 s:"block:7 }\"" r:{ block:8 t:"}" a:[ { } ] } block:2 z:3 )";
    STPMessage backwards = STPMessage::fromText(text);
    EXPECT_EQ(backwards.parseNamedNum("z"), 3U);
    EXPECT_EQ(backwards.parseNamedNum("absent"), 0U);
    EXPECT_EQ(backwards.parseNamedNum("block"), 2U);
    EXPECT_EQ(backwards.parseNamedNum("block_count"), 1U);

    STPMessage in_turn = STPMessage::fromText(text);
    EXPECT_EQ(in_turn.parseNamedNum("block_count"), 1U);
    EXPECT_EQ(in_turn.findField("block_count"), nullptr);
    STPAsciiScope outer = 0;
    in_turn.parseNamedStructStart(outer, "r");
    // z lies outside r, so it is out of reach until parseStructEnd restores the outer scope.
    EXPECT_EQ(in_turn.parseNamedNum("z"), 0U);
    EXPECT_EQ(in_turn.parseNamedNum("block"), 8U);
    in_turn.parseStructEnd(outer);
    EXPECT_EQ(in_turn.parseNamedNum("z"), 3U);
}

TEST(AsciiFields, ArrayCountsAreBoundedAndLeavingEarlyKeepsTheRestReadable) {
    test::CapturedMessages messages;
    // A claimed count is limited to the bytes behind the opening bracket: 0xffffffff and -1 both
    // give 8, the length of " 1 ] z:9". The 8 for 010 is its octal value, although parseNum takes
    // such digits as decimal.
    const std::pair<const char*, int32_t> cases[] = {{"a:(3)[ 1 2 3 ] z:9", 3},
                                                     {"a:(010 )[ 1 2 ] z:9 ", 8},
                                                     {"a:(0xffffffff )[ 1 ] z:9", 8},
                                                     {"a:(-1)[ 1 ] z:9", 8},
                                                     {"a:[ ] z:9", 0},
                                                     {"a:[ 1 ] z:9", 0},
                                                     {"a:(1)[ } ] z:9", 1},
                                                     {"a:5 z:9", 0},
                                                     {"z:9", 0}};
    for (const auto& [text, count] : cases) {
        STPMessage message = unterminated(text);
        STPAsciiScope outer = 0;
        EXPECT_EQ(message.parseNamedArrayStart(outer, "a"), count) << text;
        // No more than one element is read, so z is found only if parseArrayEnd skips the rest,
        // even a stray brace.
        message.parseNum();
        message.parseArrayEnd(outer);
        EXPECT_EQ(message.parseNamedNum("z"), 9U) << text;
    }
    EXPECT_THAT(messages.take(), ElementsAre("warning: unspecified stp ascii array size"));
}

TEST(AsciiFields, CanBeWalkedWithoutKnowingTheirNames) {
    STPMessage message = STPMessage::fromText(R"({ a:1 list:(2)[ "x" { y:1 } ] } outside:1)");
    message.enterAsciiStruct();
    std::string_view name;
    ASSERT_NE(message.nextNamedValue(name), nullptr);
    EXPECT_EQ(name, "a");
    EXPECT_EQ(message.parseNum(), 1U);
    ASSERT_NE(message.nextNamedValue(name), nullptr);

    STPAsciiScope outer = 0;
    EXPECT_EQ(message.parseArrayStart(outer), 2);
    // The quoted text and the structure are never parsed, so each further nextValue has to step
    // over a whole value. The y inside the braces does not count as an element.
    EXPECT_EQ(*message.nextValue(), '"');
    EXPECT_EQ(*message.nextValue(), '{');
    EXPECT_EQ(message.nextValue(), nullptr);
    message.parseArrayEnd(outer);
    EXPECT_EQ(message.nextNamedValue(name), nullptr);
}

TEST(AsciiFields, DepthCostsNoStack) {
    // A reader that called itself for each bracket would run out of stack at this depth. With the
    // brackets left open z is still inside them and not found; once they are closed it is.
    constexpr size_t kDepth = 1'000'000;
    const std::string deep = "a:" + std::string(kDepth, '[');
    EXPECT_EQ(unterminated(deep + " z:9").parseNamedNum("z"), 0U);
    EXPECT_EQ(unterminated(deep + std::string(kDepth, ']') + " z:9").parseNamedNum("z"), 9U);
}

TEST(AsciiFields, EveryReaderEndsInsideAnyText) {
    test::CapturedMessages messages;
    // The fixed seed gives the same texts in each run, so a failure can be repeated.
    std::mt19937 random(1);
    const char* pieces[] = {"a:", "\"", "\\", "{", "}", "[", "]", "(", ")", " ", "0x", "9", ":"};
    for (int round = 0; round < 20'000; ++round) {
        std::string text;
        for (auto n = random() % 12; n > 0; --n) text += pieces[random() % std::size(pieces)];
        STPMessage message = unterminated(text);
        // One variable serves structures and arrays alike, and end calls may come without a start.
        // It begins as a real offset and must never point past the message, whatever the order of
        // calls.
        STPAsciiScope saved = message.readOffset();
        std::string_view name;
        for (int step = 0; step < 6; ++step) {
            switch (random() % 9) {
                case 0: message.parseNamedString("a"); break;
                case 1: message.parseNamedRawString("a"); break;
                case 2: message.parseNamedWord("a"); break;
                case 3: message.parseNamedLnum("a"); break;
                case 4: message.parseNamedStructStart(saved, "a"); break;
                case 5: message.parseStructEnd(saved); break;
                case 6:
                    ASSERT_LE(message.parseNamedArrayStart(saved, "a"), std::ssize(text));
                    break;
                case 7: message.parseArrayEnd(saved); break;
                default: message.nextNamedValue(name);
            }
            ASSERT_LE(saved, message.size()) << text;
        }
    }
}

}  // namespace
