#include "shared/gadr.h"

#include <gmock/gmock.h>
#include <array>
#include <string>

#include "support/captured_messages.h"

namespace {

using enum GadrMode;
using testing::ElementsAre;

constexpr std::array kModes = {Bits16, Bits16Segmented, Bits32, Bits64};

class Gadr : public testing::Test {
protected:
    ~Gadr() override { gadr_set_mode(Bits32); }

    test::CapturedMessages messages;
};

gadr at(uint64_t value) {
    return gadr_from_u64(value);
}

TEST_F(Gadr, ModesHaveNamesEncodingsAndSizes) {
    EXPECT_EQ(gadr_set_mode(Bits64), Bits32);
    EXPECT_EQ(gadr_get_mode(), Bits64);
    EXPECT_STREQ(adr_name_from_mode(gadr_mode_from_encoding(66)), "16bit-16seg");
    EXPECT_EQ(gadr_encoding_from_mode(gadr_get_mode_for_adr_byte_size(2, 0)), 2);
    EXPECT_THAT(messages.take(), ElementsAre());

    EXPECT_EQ(gadr_get_mode_for_adr_byte_size(4, 2), Bits32);
    EXPECT_EQ(gadr_mode_from_encoding(3), Bits32);
    EXPECT_EQ(gadr_encoding_from_mode(GadrMode{9}), 4);
    EXPECT_STREQ(adr_name_from_mode(GadrMode{-1}), "unknown");
    EXPECT_THAT(messages.take(),
                ElementsAre("error: [gadr_get_mode_for_adr_byte_size]: bad adr parameters",
                            "error: [gadr_mode_from_encoding]: unknown mode!",
                            "error: [gadr_encoding_from_mode]: unknown mode!",
                            "error: [adr_name_from_mode]: unknown mode!"));
}

TEST_F(Gadr, AnAddressThatDoesNotFitLosesItsHighWord) {
    gadr_set_mode(Bits16);
    for (gadr a : {at(0xFFFF), at(0xFFFFFFFF), gadr_invalid()})
        EXPECT_TRUE(gadr_check_mode(&a, true));
    gadr a = at(0x1'00010002);
    EXPECT_FALSE(gadr_check_mode(&a, true));
    EXPECT_EQ(gadr_to_u64(a), 0x10002U);
    EXPECT_THAT(messages.take(), ElementsAre("warning: gadr: invalid 16bit address format"));

    const struct {
        GadrMode mode;
        uint64_t fits;
        uint64_t too_wide;
        const char* warning;
    } wider[] = {
        {GadrMode::Bits16Segmented, 0xFFFF'FFFE, 0x1'0000'0000,
         "warning: gadr: invalid 16bit_16seg address format"},
        {GadrMode::Bits32, 0xFFFF'FFFE, 0x1'0000'0001,
         "warning: gadr: invalid 32bit address format"},
    };
    for (const auto& mode : wider) {
        gadr_set_mode(mode.mode);
        gadr fits = at(mode.fits);
        EXPECT_TRUE(gadr_check_mode(&fits, true));
        gadr quiet = at(mode.too_wide);
        EXPECT_FALSE(gadr_check_mode(&quiet, false));
        EXPECT_THAT(messages.take(), ElementsAre());
        gadr reported = at(mode.too_wide);
        EXPECT_FALSE(gadr_check_mode(&reported, true));
        EXPECT_EQ(gadr_to_u64(reported), mode.too_wide & 0xFFFF'FFFF);
        EXPECT_THAT(messages.take(), ElementsAre(mode.warning));
    }
}

TEST_F(Gadr, PrintsByWidthAndByMode) {
    const std::pair<std::string, const char*> cases[] = {
        {gadr_format_scratch(at(0), 0, 0), "0"},
        {gadr_format_text(at(0), 0, 0), "0x0"},
        {gadr_format_text(at(0x1234), 1, '_'), "0x34"},
        {gadr_format_text(at(0x1234), 6, 0), "0x000000001234"},
        {gadr_format_text(at(0xABCDEF'00000001), 5, ':'), "0xef:00000001"},
        {gadr_format_text(at(0x1'00000002), 2, '_'), "0x1_00000002"},
        {gadr_format_text(at(2), -1, '_'), "0x00000000_00000002"},
        {gadr_format_alloc(at(0x1'00000002), 0).get(), "0x100000002"},
    };
    for (const auto& [actual, expected] : cases) EXPECT_EQ(actual, expected);

    const char* by_mode[] = {"0x0003 0x3 0x0005 0x5", "0x00020003 0x20003 0x0005 0x5",
                             "0x00020003 0x20003 0x00000005 0x5",
                             "0x00000001_00020003 0x1_00020003 0x00000000_00000005 0x5"};
    for (size_t i = 0; i < kModes.size(); ++i) {
        gadr_set_mode(kModes[i]);
        const gadr a = at(0x1'00020003);
        EXPECT_EQ(std::string(gadr_format_mode(a)) + " " + gadr_format_short(a) + " " +
                      gadr_format_mode(at(5)) + " " + gadr_format_short(at(5)),
                  by_mode[i]);
    }
}

TEST_F(Gadr, ParsesAndSaysWhereItStopped) {
    struct Case {
        std::string text;
        uint64_t value;
        std::string rest;
    };
    const std::string zeros(50, '0');
    for (const Case& c :
         {Case{"0x11223344_55667788,", 0x1122334455667788, ","},
          Case{"0x100000002", 0x100000002, ""}, Case{"0x1234_5678", 0x1234, "_5678"},
          Case{"4096k", 4096, "k"}, Case{"017", 15, ""}, Case{"0x" + zeros, 0, zeros.substr(31)}}) {
        gadr a;
        EXPECT_EQ(gadr_from_string(&a, c.text.c_str(), 0), c.rest);
        EXPECT_EQ(gadr_to_u64(a), c.value) << c.text;
    }
    gadr_set_mode(Bits64);
    for (const Case& c :
         {Case{"  0X123456789", 0x123456789, ""}, Case{"12345678_9z", 0x123456789, "z"},
          Case{"12345678g", 0x12345678, "g"}, Case{"\tabc_1", 0xabc, "_1"}, Case{" z", 0, "z"}}) {
        gadr a;
        const char* cursor = c.text.c_str();
        EXPECT_TRUE(gadr_scan_next(&cursor, 1, &a));
        EXPECT_EQ(cursor, c.rest);
        EXPECT_EQ(gadr_to_u64(a), c.value) << c.text;
    }
    gadr a;
    EXPECT_EQ(gadr_from_string(&a, nullptr, 0), nullptr);
    EXPECT_TRUE(gadr_is_invalid(&a));
}

TEST_F(Gadr, EachOperationFollowsTheMode) {
    static constexpr gadr kStart = gadr_from_u64(0x5'0002FFF0);
    static constexpr gadr kOther = gadr_from_u64(0x1'0003FFF8);
    const struct {
        const char* name;
        void (*apply)(gadr& a);
        std::array<uint64_t, 4> expected;
    } cases[] = {
        {"add",
         [](gadr& a) { gadr_add(&a, &a, &kOther); },
         {0xFFE8, 0x5FFE8, 0x6FFE8, 0x6'0006FFE8}},
        {"+",
         [](gadr& a) { a = a + kOther; },
         {0x5'0002FFE8, 0x5'0002FFE8, 0x5'0006FFE8, 0x6'0006FFE8}},
        {"-", [](gadr& a) { a = a - kOther; }, {0xFFF8, 0xFFFFFFF8, 0xFFFEFFF8, 0x3'FFFEFFF8}},
        {"add_int",
         [](gadr& a) { gadr_add_int(&a, &a, 0x11); },
         {1, 0x20001, 0x30001, 0x5'00030001}},
        {"sub_int",
         [](gadr& a) { gadr_sub_int(&a, &a, -1); },
         {0xFFF1, 0x2FFF1, 0x2FFF1, 0x5'0002FFF1}},
        {"+ int",
         [](gadr& a) { a = a + -0x30000; },
         {0x5'0002FFF0, 0x5'0002FFF0, 0x5'FFFFFFF0, 0x4'FFFFFFF0}},
        {"+ int64",
         [](gadr& a) { a = a + int64_t{0x10}; },
         {0x5'00030000, 0x5'00030000, 0x5'00030000, 0x5'00030000}},
        {"--", [](gadr& a) { a--; }, {0x5'0002FFEF, 0x5'0002FFEF, 0x5'0002FFEF, 0x5'0002FFEF}},
        {"diff",
         [](gadr& a) { a = at(gadr_diff_i64(&a, &kOther)); },
         {~7ULL, ~7ULL, 0xFFFEFFF8, 0x3'FFFEFFF8}},
        {"scale",
         [](gadr& a) { gadr_scale_up(&a, 3); },
         {0x5'0002FFD0, 0x5'0002FFD0, 0x8FFD0, 0xA'0005FFE0}},
        {">>", [](gadr& a) { a = a >> 33; }, {0x5'00020000, 0x5'00020000, 0, 2}},
        {"align up",
         [](gadr& a) { gadr_align_up(&a, 0x100); },
         {0x5'00020000, 0x5'00020000, 0x5'00030000, 0x5'00030000}},
        {"align down",
         [](gadr& a) { gadr_align_down(&a, 1000); },
         {0x5'0002FDE8, 0x5'0002FDE8, 0x5'0002FDA0, 0x5'0002FDA0}},
        {"if valid",
         [](gadr& a) { gadr_add_int_to_if_valid(&(a |= 0xFU), 2); },
         {0x5'0002FFFF, 0x5'0002FFFF, 0x5'00030001, 0x5'00030001}},
        {"sign",
         [](gadr& a) { gadr_sign_extend(&(a = at(1U << 31))); },
         {1U << 31, 1U << 31, 1U << 31, 0xFFFFFFFF'80000000}},
        {"max",
         [](gadr& a) { gadr_max(&a, &a, &kOther); },
         {0x3FFF8, 0x3FFF8, 0x3FFF8, 0x5'0002FFF0}},
        {"min",
         [](gadr& a) { gadr_min(&a, &a, &kOther); },
         {0x2FFF0, 0x2FFF0, 0x2FFF0, 0x1'0003FFF8}},
        {"min ptr",
         [](gadr& a) { a = *gadr_min_ptr(&a, &kOther); },
         {0x5'0002FFF0, 0x5'0002FFF0, 0x5'0002FFF0, 0x1'0003FFF8}},
        {"add if valid",
         [](gadr& a) { gadr_add_to_if_valid(&(a |= 0xFU), &kOther); },
         {0x5'0002FFFF, 0x5'0002FFFF, 0x5'0006FFF7, 0x6'0006FFF7}},
        {"diff int",
         [](gadr& a) { a = at(static_cast<int64_t>(gadr_diff_int(&a, &kOther))); },
         {~7ULL, ~7ULL, 0xFFFFFFFF'FFFEFFF8, 0xFFFFFFFF'FFFEFFF8}},
        {"<<", [](gadr& a) { a = a << 33; }, {0x5'00020000, 0x5'00020000, 0, 0x5FFE0'00000000}},
        {"equal",
         [](gadr& a) {
             const gadr other = at(0x7'0012FFF0);
             a = at(gadr_equal(&a, &other) + 2 * gadr_not_equal(&a, &other) +
                    4 * gadr_less_equal_u32(&a, 0x2FFF0));
         },
         {5, 6, 6, 2}},
        {"range bad",
         [](gadr& a) { a = at(gadr_range_bad(&a, &kOther) + 2 * gadr_range_bad(&kOther, &a)); },
         {2, 2, 2, 1}},
        {"less",
         [](gadr& a) { a = at(gadr_less(&a, &kOther) + 2 * gadr_less_u32(&a, 0x10000)); },
         {3, 1, 1, 0}},
        {"zero",
         [](gadr& a) { a = at(0x10000), a = at(gadr_is_zero(&a) + 2 * gadr_is_valid_nonzero(&a)); },
         {0, 1, 2, 2}},
        {"nonzero", [](gadr& a) { a = at(0x10000), a = at(gadr_is_nonzero(&a)); }, {1, 0, 1, 1}},
        {"zero or invalid",
         [](gadr& a) {
             const gadr low_ones = at(0x1'0000FFFF), high_ones = at(0xFFFFFFFF'00000000);
             a = at(gadr_is_zero_or_invalid(&low_ones) + 2 * gadr_is_zero_or_invalid(&high_ones));
         },
         {3, 3, 2, 0}},
        {"scan",
         [](gadr& a) { gadr_scan("100050000", 4, &a); },
         {0x4000, 0x4000, 0x14000, 0x1'00050000}},
    };
    for (const auto& c : cases) {
        for (size_t i = 0; i < kModes.size(); ++i) {
            gadr_set_mode(kModes[i]);
            gadr a = kStart;
            c.apply(a);
            EXPECT_EQ(gadr_to_u64(a), c.expected[i]) << c.name << " in mode " << i;
        }
    }
    EXPECT_THAT(messages.take(), ElementsAre("error: gadr: unimplemented 16bit case",
                                             "error: gadr: unimplemented 16bit case",
                                             "error: gadr: unimplemented 16bit case",
                                             "error: [gadr_scan]: illegal scale factor"));
}

TEST_F(Gadr, OfTwoEqualAddressesTheSecondIsTheSmaller) {
    const gadr low = at(7), high = at(0x1'00000007);
    EXPECT_EQ(gadr_min_ptr(&low, &high), &high);
    gadr_set_mode(Bits64);
    EXPECT_EQ(gadr_min_ptr(&low, &high), &low);
    const gadr twin = low;
    EXPECT_EQ(gadr_min_ptr(&low, &twin), &twin);
    EXPECT_EQ(gadr_max_ptr(&low, &twin), &low);
}

TEST_F(Gadr, AnOperandOf32BitsLeavesTheHighWordAlone) {
    const gadr start = at(0x5'00000003);
    gadr a = start;
    const std::pair<gadr, uint64_t> cases[] = {
        {start - int32_t{4}, 0x5'FFFFFFFF},
        {start - uint32_t{4}, 0x5'FFFFFFFF},
        {start + uint32_t{0xFFFFFFFF}, 0x5'00000002},
        {start - int64_t{4}, 0x4'FFFFFFFF},
        {start & 0x2U, 0x5'00000002},
        {a |= 0x10U, 0x5'00000013},
        {a &= at(0x6'000000F1), 0x4'00000011},
        {a |= at(0x8'00000100), 0xC'00000111},
        {a++, 0xC'00000111},
        {a, 0xC'00000112},
    };
    for (const auto& [result, expected] : cases) EXPECT_EQ(gadr_to_u64(result), expected);
}

TEST_F(Gadr, RangesMayWrapOverLessThanHalfTheSpace) {
    const struct {
        GadrMode mode;
        uint64_t x, low, high;
        int position;
        bool ok, warns;
    } cases[] = {
        {Bits32, 0xF, 0x10, 0x20, -1, true, false},
        {Bits32, 0x10, 0x10, 0x20, 0, true, false},
        {Bits32, 0x20, 0x10, 0x20, 1, true, false},
        {Bits32, 0, 0xFFFFFFF0, 0x10, 0, true, false},
        {Bits32, 0xFFFFFFF8, 0xFFFFFFF0, 0x10, 0, true, false},
        {Bits32, 8, 0x80000000, 0x10, -1, false, true},
        {Bits32, 0x90000000, 0x80000000, 0x10, 1, false, true},
        {Bits32, 0x20, 0x80000000, 0x10, -1, false, false},
        {Bits16, 0x70001, 0xFFF0, 0x10, 0, true, false},
        {Bits64, 1, 0xFFFFFFFF'00000000, 0x10, 0, true, false},
        {Bits64, 1, 0xFFFFFFFE'FFFFFFFF, 0x10, -1, false, true},
    };
    for (const auto& c : cases) {
        gadr_set_mode(c.mode);
        const gadr x = at(c.x), low = at(c.low), high = at(c.high);
        EXPECT_EQ(gadr_range_ok(&low, &high), c.ok) << c.low;
        EXPECT_EQ(gadr_range_position(&x, &low, &high), c.position) << c.x;
        EXPECT_EQ(gadr_block_position_u64(&x, &low, c.high - c.low), c.position) << c.x;
        EXPECT_EQ(messages.take(),
                  std::vector<std::string>(c.warns ? 2 : 0, "warning: gadr: invalid range"));
        EXPECT_EQ(gadr_below_range(&x, &low, &high), c.position < 0) << c.x;
        EXPECT_EQ(gadr_in_range(&x, &low, &high), c.position == 0) << c.x;
        EXPECT_EQ(gadr_above_range(&x, &low, &high), c.position > 0) << c.x;
        messages.take();
    }
    const gadr above = at(0x1'00000004);
    EXPECT_EQ(gadr_range_position_u32(&above, 0, 8), 1);
    EXPECT_EQ(gadr_block_position_u32(&above, 0xFFFFFFF0, 0x20), 0);
}

}  // namespace
