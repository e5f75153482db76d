#include <gmock/gmock.h>
#include <array>
#include <cerrno>
#include <string>

#include "shared/indgen/byte_order.h"
#include "shared/indgen/checksums.h"
#include "shared/indgen/escapes.h"
#include "shared/indgen/hex.h"
#include "shared/indgen/numbers.h"
#include "support/captured_messages.h"
#include "support/hook_text.h"

namespace {

using test::text;
using testing::ElementsAre;

template <typename Value>
struct NumberCase {
    const char* text;
    int base;
    Value value;
    const char* rest;
    int error = 0;
};

template <typename Value>
void check(Value (*convert)(const char*, const char**, int),
           std::initializer_list<NumberCase<Value>> cases) {
    for (const auto& c : cases) {
        const char* end = nullptr;
        errno = 0;
        const Value value = convert(c.text, &end, c.base);
        EXPECT_EQ(errno, c.error) << text(c.text);
        EXPECT_EQ(value, c.value) << text(c.text);
        EXPECT_STREQ(end, c.rest) << text(c.text);
    }
}

TEST(Numbers, EachWidthHasItsLimits) {
    check(gen_strtoll, {{"9223372036854775807", 10, INT64_MAX, ""},
                        {"9223372036854775808x", 10, INT64_MAX, "x", ERANGE},
                        {"-9223372036854775808", 10, INT64_MIN, ""},
                        {"-18446744073709551617", 10, INT64_MIN, "", ERANGE},
                        {"\b\v -0x1Fg", 0, -31, "g"},
                        {"+0178", 0, 15, "8"},
                        {"Zz", 36, 1295, ""},
                        {" -x", 10, 0, " -x"},
                        {"0xg", 16, 0, "0xg"},
                        {"1", 1, 0, "1", EINVAL}});
    check(gen_strtoull, {{"18446744073709551615", 0, UINT64_MAX, ""},
                         {"18446744073709551616", 0, UINT64_MAX, "", ERANGE},
                         {"-0x10000000000000000", 16, UINT64_MAX, "", ERANGE},
                         {"-2", 10, UINT64_MAX - 1, ""}});
    check(gen_strtoul, {{"0xFFFFFFFF", 0, UINT32_MAX, ""},
                        {"4294967296", 10, UINT32_MAX, "", ERANGE},
                        {"-2", 10, UINT32_MAX - 1, ""},
                        {"0xg", 16, 0, "xg"},
                        {nullptr, 10, 0, nullptr}});
    EXPECT_EQ(gen_strtoi("0x80000000", nullptr, 0), INT32_MIN);
    EXPECT_EQ(gen_abs64(-5), 5);
    EXPECT_EQ(gen_abs64(INT64_MIN), INT64_MIN);
}

TEST(NumbersDeathTest, NoTextIsFatalFor64Bits) {
    EXPECT_EXIT(gen_strtoull(nullptr, nullptr, 0), testing::ExitedWithCode(1), "str is NULL");
}

TEST(Checksums, MatchKnownValues) {
    EXPECT_EQ(gen_crc32("123456789", 9), 0xCBF43926);
    EXPECT_EQ(~gen_crc32_update("c", 1, gen_crc32_update("ab", 2, 0xFFFFFFFF)), 0x352441C2u);
    uint32_t crc = 0xFFFFFFFF;
    gen_crc32_msb("abc", 3, &crc);
    EXPECT_EQ(crc, 0x4CF5DE93u);
    crc = 0xFFFFFFFF;
    gen_crc32_msb_poly("123456789", 9, &crc, 0x04C11DB7);
    EXPECT_EQ(crc, 0x0376E6E7u);  // CRC-32/MPEG-2
}

TEST(Hex, LowNibbleComesFirst) {
    EXPECT_EQ(text(gen_hex_encode("\x01\xAB", 2)), "10ba");
    size_t length = 0;
    const auto bytes = gen_hex_decode("10Ba7", &length);
    EXPECT_THAT(std::vector(bytes.get(), bytes.get() + length), ElementsAre(0x01, 0xAB));
    EXPECT_EQ(gen_hex_decode("1g", &length), nullptr);
    EXPECT_EQ(gen_hex_decode("", &length), nullptr);
}

TEST(Escapes, WrittenForms) {
    EXPECT_EQ(text(gen_str_escape("\t\"'\\\2x\0017\0038\4")), R"(\t\"\'\\\2x\0017\38)"
                                                              "\4");
    EXPECT_EQ(text(gen_str_dquote("a'\n")), "\"a\\'\n\"");
    EXPECT_EQ(text(gen_str_squote("\"")), R"('\"')");
    EXPECT_EQ(text(gen_quote_if_needed(R"(a\b)", true)), R"(a\b)");
    EXPECT_EQ(text(gen_quote_if_needed(R"(a\ b)", true)), R"("a\\ b")");
    EXPECT_EQ(text(gen_quote_if_needed(R"(a\ b)", false)), R"('a\ b')");
}

TEST(Escapes, EveryPairOfBytesReadsBack) {
    for (int first = 1; first < 256; ++first) {
        for (int second = 1; second < 256; ++second) {
            const std::string original{static_cast<char>(first), static_cast<char>(second)};
            ASSERT_EQ(text(gen_str_unescape(gen_str_escape(original.c_str()).get())), original);
            ASSERT_EQ(text(gen_str_unquote(gen_str_dquote(original.c_str()).get())), original);
        }
    }
}

TEST(Escapes, Reading) {
    EXPECT_EQ(text(gen_str_unescape(R"(\1011\x414\q\?)")), "A1A4q?");
    EXPECT_EQ(text(gen_str_unescape("end\\")), "end");
    EXPECT_EQ(text(gen_str_unquote(R"('a"b'c\'')")), R"(a"bc')");
    EXPECT_EQ(text(gen_str_unescape_quote(R"("a\"\n")", '"', false)), R"(a\\n)");
    // Each drops only its own quote, wherever it stands, and keeps an escaped one.
    const char* both = R"('a\'b'"c\"d"\t)";
    EXPECT_EQ(text(gen_str_unescape_squote(both)), "a'b\"c\"d\"\t");
    EXPECT_EQ(text(gen_str_unescape_dquote(both)), "'a'b'c\"d\t");
    EXPECT_EQ(gen_str_unescape_squote(nullptr), nullptr);
    EXPECT_EQ(gen_str_unescape_dquote(nullptr), nullptr);
    EXPECT_EQ(text(gen_strip_quotes(R"('a\n')")), R"(a\n)");
    EXPECT_EQ(text(gen_strip_quotes(R"("a\n")")), "a\n");
    EXPECT_EQ(text(gen_strip_quotes("'")), "");
}

TEST(ByteOrder, WordsAndUnits) {
    std::array<uint8_t, 8> bytes{};
    gen_put_u32(0x01020304, &bytes[0], true);
    gen_put_u32(0x05060708, &bytes[4], false);
    EXPECT_THAT(bytes, ElementsAre(1, 2, 3, 4, 8, 7, 6, 5));
    uint32_t word = 0;
    EXPECT_TRUE(gen_get_u32(&bytes[1], &word, true));
    EXPECT_EQ(word, 0x02030408u);

    test::CapturedMessages messages;
    EXPECT_FALSE(gen_switch_endian(bytes.data(), bytes.size(), 3));
    EXPECT_FALSE(gen_switch_endian(bytes.data(), bytes.size(), 0));
    EXPECT_TRUE(gen_switch_endian(bytes.data(), bytes.size(), 4));
    EXPECT_THAT(bytes, ElementsAre(4, 3, 2, 1, 5, 6, 7, 8));
    EXPECT_EQ(messages.take().size(), 2u);
}

}  // namespace
