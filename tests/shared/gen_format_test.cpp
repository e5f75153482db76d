#include "shared/gen_format.h"

#include <gtest/gtest.h>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

template <typename Value>
void expect_same_as_c_library(const std::string& format, Value value) {
    char expected[512];
    const int length = std::snprintf(expected, sizeof expected, format.c_str(), value);
    char actual[512];
    ASSERT_EQ(gen_snprintf(actual, sizeof actual, format.c_str(), value), length)
        << format << " of " << value << ": " << actual << " against " << expected;
    ASSERT_STREQ(actual, expected) << format;
}

std::string random_layout(std::mt19937_64& random, std::string_view flags, unsigned most_places) {
    std::string format = "%";
    for (const char flag : flags) {
        if (random() % 3 == 0) format += flag;
    }
    if (random() % 2) format += std::to_string(1 + random() % 25);
    if (random() % 2) format += "." + std::to_string(random() % (most_places + 1));
    return format;
}

TEST(GenFormat, IntegersAndTextsMatchTheCLibrary) {
    std::mt19937_64 random(1);
    for (int i = 0; i < 20000 && !HasFatalFailure(); ++i) {
        const char letter = "diuoxX"[random() % 6];
        // The C libraries disagree with each other about "%#.0o".
        const char* flags = letter == 'd' ? "-+ 0" : letter == 'o' ? "-0" : "-0#";
        const std::string layout = random_layout(random, flags, 24);
        const uint64_t bits = random() % 8 == 0 ? 0 : random() >> random() % 64;
        const auto value = static_cast<long long>(random() % 2 ? bits : -bits);
        expect_same_as_c_library(layout + "ll" + letter, value);
        expect_same_as_c_library(layout + &"hh"[random() % 3] + letter, static_cast<int>(value));
        expect_same_as_c_library("<" + random_layout(random, "-", 9) + "s>", &"abcdefg"[i % 8]);
    }
}

// Few digits of random values: the engine's half-up rounding and 17 digits then make no difference.
TEST(GenFormat, FloatingPointMatchesTheCLibrary) {
    std::mt19937_64 random(2);
    std::uniform_real_distribution<double> mantissa(-10, 10);
    for (int i = 0; i < 20000 && !HasFatalFailure(); ++i) {
        const std::string layout = random_layout(random, "-+ 0#", 6);
        const int exponent = static_cast<int>(random() % 600) - 300;
        const double small = i % 50 == 0 ? 0 : mantissa(random) * std::pow(10, exponent % 5);
        expect_same_as_c_library(layout + "eE"[i % 2], mantissa(random) * std::pow(10, exponent));
        expect_same_as_c_library(layout + "f", small);
        expect_same_as_c_library(layout + "gG"[i % 2], small * (i % 3 ? 1 : 1e-3));
    }
}

// The value 0.<digits> times ten to the power of `position`, every digit of it, as the C library
// prints it (it prints doubles exactly). Zero has no digits.
struct ExactValue {
    std::string digits;
    int position = 0;

    char operator[](int index) const {
        return index >= 0 && index < std::ssize(digits) ? digits[index] : '0';
    }
};

ExactValue exact_value(double magnitude) {
    char text[1024];
    std::snprintf(text, sizeof text, "%.800e", magnitude);
    const std::string expansion = text;
    const size_t marker = expansion.find('e');
    ExactValue value{expansion.substr(0, 1) + expansion.substr(2, marker - 2),
                     std::stoi(expansion.substr(marker + 1)) + 1};
    value.digits.erase(value.digits.find_last_not_of('0') + 1);
    if (value.digits.empty()) value.position = 0;
    return value;
}

// The C library's text with every significant digit after the 17th made 0, as the engine prints
// digits that it does not keep.
std::string keep_17_digits(std::string text) {
    int significant = 0;
    for (char& character : text) {
        if (character == 'e' || character == 'E') break;
        if (character < '0' || character > '9') continue;
        if (significant > 0 || character != '0') ++significant;
        if (significant > 17) character = '0';
    }
    return text;
}

std::string c_library_text(const std::string& format, double value) {
    char text[1024];
    std::snprintf(text, sizeof text, format.c_str(), value);
    return text;
}

// Half up and half to even differ only where the dropped part is exactly one half.
bool is_decimal_tie(const ExactValue& value, int kept) {
    return kept >= 0 && kept == std::ssize(value.digits) - 1 && value.digits[kept] == '5';
}

bool is_hexadecimal_tie(double value, int places) {
    constexpr int kFractionBits = 52;
    const int dropped = kFractionBits - 4 * places;
    if (dropped <= 0) return false;
    const uint64_t bits = std::bit_cast<uint64_t>(value) & ((uint64_t{1} << dropped) - 1);
    return bits == uint64_t{1} << (dropped - 1);
}

double random_double(std::mt19937_64& random, int i) {
    switch (i % 4) {
        case 0: return std::bit_cast<double>(random());  // any exponent, subnormals too
        case 1:
            return std::ldexp(static_cast<double>(random() >> 11),
                              -static_cast<int>(random() % 80));
        default:
            return std::uniform_real_distribution<double>(-10, 10)(random) *
                   std::pow(10.0, static_cast<int>(random() % 41) - 20);
    }
}

// Digits come from the exact value of the double, at every precision the engine keeps in full
// and beyond. Only ties, where the engine rounds half up, and the C library's rounding beyond the
// 17th digit, which can carry into the digits that the engine keeps, are passed over.
TEST(GenFormat, FloatingPointDigitsAreThoseOfTheExactValue) {
    constexpr int kMostPlaces = 17;
    std::mt19937_64 random(3);
    std::vector<double> values = {
        0.0,  -0.0, 1e100, DBL_MAX, -DBL_MAX,           DBL_MIN,     DBL_TRUE_MIN,
        1e23, 0.1,  0.35,  5e-324,  9007199254740993.0, 123456789.0, 0x1.0000683265fbfp+0};
    for (int i = 0; i < 1500; ++i) values.push_back(random_double(random, i));
    int compared = 0;
    for (const double value : values) {
        if (!std::isfinite(value)) continue;
        const ExactValue exact = exact_value(std::fabs(value));
        for (int places = 0; places <= kMostPlaces && !HasFatalFailure(); ++places) {
            std::string flags;
            for (const char flag : std::string_view("-+ 0#")) {
                if (random() % 3 == 0) flags += flag;
            }
            std::string size = random() % 2 ? std::to_string(1 + random() % 25) : "";
            size += "." + std::to_string(places);
            const std::string layout = "%" + flags + size;
            const struct {
                char letter;
                int kept;
            } decimal[] = {{"eE"[places % 2], places + 1},
                           {'f', places + exact.position},
                           {"gG"[places % 2], std::max(places, 1)}};
            for (const auto& [letter, kept] : decimal) {
                // Beyond the 17th digit the engine cuts, so a tie there is compared as well.
                if (kept <= kMostPlaces && is_decimal_tie(exact, kept)) continue;
                const std::string format = layout + letter;
                std::string expected = c_library_text(format, value);
                if (kept > kMostPlaces) {
                    bool carries = true;
                    for (int digit = kMostPlaces; digit < kept; ++digit) {
                        carries = carries && exact[digit] == '9';
                    }
                    if (carries) continue;
                    expected = keep_17_digits(expected);
                }
                ASSERT_EQ(format_text(format.c_str(), value), expected)
                    << format << " of " << exact.digits << "e" << exact.position;
                ++compared;
            }
            // Subnormal values are written with a leading 0 here, and normalised by some C
            // libraries.
            if (std::fpclassify(value) == FP_SUBNORMAL || is_hexadecimal_tie(value, places)) {
                continue;
            }
            // '-' overrides '0', which one C library forgets in this conversion.
            if (flags.find('-') != std::string::npos) std::erase(flags, '0');
            const std::string format = "%" + flags + size + "aA"[places % 2];
            ASSERT_EQ(format_text(format.c_str(), value), c_library_text(format, value)) << format;
            ++compared;
        }
    }
    EXPECT_GT(compared, 95 * 18 * 4 * std::ssize(values) / 100);
}

TEST(GenFormat, FloatingPointRoundsHalfUpOnTheExactValue) {
    const std::pair<std::string, const char*> cases[] = {
        // Ties: the exact value ends in 5 at the cut.
        {format_text("%.0f %.0f %.2f %.0e %.1e", 0.5, 2.5, 0.125, 2.5, 0.125),
         "1 3 0.13 3e+00 1.3e-01"},
        // Just below and just above a tie: 0.35 is 0.34999..., 0.45 is 0.45000...1.
        {format_text("%.1f %.1f %.1e", 0.35, 0.45, 1.15), "0.3 0.5 1.1e+00"},
        {format_text("%.17g|%.17g|%.16e", 1e100, DBL_MAX, 1e23),
         "1e+100|1.7976931348623157e+308|9.9999999999999992e+22"},
        {format_text("%.17e|%.3f", 0.1, 1e20), "1.00000000000000000e-01|100000000000000000000.000"},
        // Nines from the 18th digit on, past where any short rounded text would show them:
        // 1.0000062106173428499999999985... and 1.0000138400118740999999999985...
        {format_text("%.16e|%.17e", 0x1.0000683265fbfp+0, 0x1.0000e83265fbfp+0),
         "1.0000062106173428e+00|1.00001384001187400e+00"},
        {format_text("%f|%e|%g|%a|%+.2f", -0.0, -0.0, -0.0, -0.0, -0.0),
         "-0.000000|-0.000000e+00|-0|-0x0p+0|-0.00"},
    };
    for (const auto& [actual, expected] : cases) EXPECT_EQ(actual, expected);
}

TEST(GenFormat, HasItsOwnRulesWhereItDiffers) {
    const std::pair<std::string, const char*> cases[] = {
        {format_text("%I64d %Ix %zu %ld", -(1LL << 40), 1ULL << 40, size_t{1} << 32, -5),
         "-1099511627776 10000000000 4294967296 -5"},
        {format_text("%D %U %O %S %C", -1, 2, 8, "s", 'c'), "-1 2 10 s c"},
        {format_text("%p %#P", reinterpret_cast<void*>(0xab), reinterpret_cast<void*>(0xab)),
         "ab 0XAB"},
        {format_text("%#o %#.0o %#.3o", 8, 0, 8), "010 0 010"},
        {format_text("%y|%5%|%3 d|%", 1), "y|    %|  1|"},
        {format_text("%*d|%.*s|%05s", -3, 1, -1, "abc", "x"), "1  |abc|    x"},
        {format_text("%s|%4.2ls|%lc", nullptr, u"wide", u'w'), "(null)|  wi|w"},
        {format_text(nullptr), "(null)"},
        {format_text("%.0f %.1f %.2f %.2f %.1e", 0.5, 0.25, 0.005, 9.999, 9.96),
         "1 0.3 0.01 10.00 1.0e+01"},
        {format_text("%.20f", 0.1), "0.10000000000000000000"},
        {format_text("%g %g %g %g %#g", 1e-4, 1e-5, 1e5, 1e6, 1.0),
         "0.0001 1e-05 100000 1e+06 1.00000"},
        {format_text("%a %.1a %A %#a %a", 1.0, 1.03125, -0.5, 2.0, 0.0),
         "0x1p+0 0x1.1p+0 -0X1P-1 0x1.p+1 0x0p+0"},
        {format_text("%a %.15a %09a", 5e-324, 1.5, 1.0),
         "0x0.0000000000001p-1022 0x1.800000000000000p+0 0x0001p+0"},
        {format_text("%f %+E %5g", -HUGE_VAL, HUGE_VAL, std::nan("")), "-inf +INF   nan"},
        // Not a number takes only the sign that the flags ask for; both are padded as numbers.
        {format_text("%G|%f|%+e|%05f|%-5a|", std::nan(""), -std::nan(""), -std::nan(""), HUGE_VAL,
                     -HUGE_VAL),
         "NAN|nan|+nan|00inf|-inf |"},
    };
    for (const auto& [actual, expected] : cases) EXPECT_EQ(actual, expected);
}

TEST(GenFormat, ASmallBufferCutsTheTextButNotTheCount) {
    char buffer[] = "......";
    int count = 0;
    EXPECT_EQ(gen_snprintf(buffer, 0, "hello"), 5);
    EXPECT_STREQ(buffer, "......");
    EXPECT_EQ(gen_snprintf(buffer, 4, "hel%s%n", "lo", &count), 5);
    EXPECT_EQ(std::string(buffer, 6), std::string("hel\0..", 6));
    EXPECT_EQ(count, 5);
}

TEST(GenFormat, ACountIsStoredInTheSizeItsConversionNames) {
    char bytes[2] = {'.', '.'};
    int16_t halves[2] = {-1, -1};
    int32_t words[2] = {-1, -1};
    int64_t wide = -1;
    EXPECT_EQ(format_text("%70000s%hhn%hn%ln%lln", "", bytes, halves, words, &wide).size(), 70000U);
    EXPECT_EQ(bytes[0], static_cast<char>(70000 % 256));
    EXPECT_EQ(bytes[1], '.');
    EXPECT_EQ(halves[0], 70000 - 65536);
    EXPECT_EQ(halves[1], -1);
    EXPECT_EQ(words[0], 70000);
    EXPECT_EQ(words[1], -1);
    EXPECT_EQ(wide, 70000);

    char16_t wide_text[3] = {u'x', u'x', u'x'};
    EXPECT_EQ(gen_put_wide(gen_put_wide(wide_text, u'\u4e00'), u'a'), wide_text + 2);
    EXPECT_EQ(std::u16string_view(wide_text, 3), u"\u4e00ax");
}

int strict_result(const char* format, ...) {
    GEN_VARARGS(arguments, format);
    char buffer[8];
    return gen_vsnprintf_checked(buffer, sizeof buffer, format, arguments,
                                 [](int refusal) { return -100 - refusal; });
}

TEST(GenFormat, StrictFormattingSaysWhatItRefused) {
    int count = 0;
    EXPECT_EQ(strict_result("%s", "ok"), 2);
    EXPECT_EQ(strict_result("%n", &count), -101);
    EXPECT_EQ(strict_result("%s", nullptr), -102);
    EXPECT_EQ(strict_result("%ls", u"\u4e00"), -103);
    EXPECT_EQ(gen_snprintf(nullptr, 0, "%lc", u'\u4e00'), -1);
}

}  // namespace
