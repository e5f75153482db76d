#include "shared/gen_locale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "shared/scoped.h"

namespace {

TEST(Locale, BoundariesInPlainText) {
    const struct {
        int pos, previous, floor, next;
    } cases[] = {{-1, 0, 0, 1}, {0, 0, 0, 1}, {2, 1, 2, 3}, {3, 2, 3, 3}, {4, 3, 3, 3}};
    for (const auto& [pos, previous, floor, next] : cases) {
        EXPECT_EQ(gen_mbprev_offset("abc", pos), previous) << pos;
        EXPECT_EQ(gen_mbfloor_offset("abc", pos), floor) << pos;
        EXPECT_EQ(gen_mbnext_offset("abc", pos), next) << pos;
    }
    EXPECT_EQ(gen_mbprev_len("abc", 0), 1);
    EXPECT_EQ(gen_mbnext(nullptr, 0), nullptr);
    EXPECT_EQ(gen_mbprev(nullptr, 0), nullptr);
    EXPECT_EQ(gen_mbfloor(nullptr, 0), nullptr);
    EXPECT_EQ(gen_mbprev_count(nullptr, 0), -268435456);
    EXPECT_EQ(gen_mbnext_count(nullptr, 0), -268435456);
    EXPECT_EQ(gen_mbprev_count("abc", 9), 3);
    EXPECT_EQ(gen_mbnext_len(nullptr, 0), -268435456);
    EXPECT_EQ(gen_mblen(nullptr), -1);
    EXPECT_EQ(gen_mblen(""), 0);
    EXPECT_EQ(gen_mbsrev(""), nullptr);
    EXPECT_EQ(gen_wcslen(u"ab"), 2);
}

TEST(Locale, CharactersOfSeveralBytesAreNeverSplit) {
    const ScopeExit restore([] { gen_setlocale(LC_CTYPE, "C"); });
    EXPECT_EQ(gen_setlocale(LC_CTYPE, "no such locale"), nullptr);
    EXPECT_EQ(gen_mb_cur_max(), 8);

    // Whichever of the two the platform has. In Shift JIS, this second byte could be a first one.
    const bool shift_jis = gen_setlocale(LC_CTYPE, "Japanese_Japan.932");
    ASSERT_TRUE(shift_jis || gen_setlocale(LC_CTYPE, "C.UTF-8"));
    EXPECT_LT(gen_mb_cur_max(), 8);
    const std::string wide = shift_jis ? "\x88\x9F" : "\xF0\x9F\x98\x80";
    const int size = static_cast<int>(wide.size());
    const std::string text = "a" + wide + wide + wide + "z";

    for (int pos = 1 + 2 * size; pos < 1 + 3 * size; ++pos) {
        EXPECT_EQ(gen_mbprev_offset(text.c_str(), pos), 1 + size);
        EXPECT_EQ(gen_mbprev(text.c_str(), pos), text.c_str() + 1 + size);
        EXPECT_EQ(gen_mbprev_count(text.c_str(), pos), 2);
        EXPECT_EQ(gen_mbfloor(text.c_str(), pos), text.c_str() + 1 + 2 * size);
        EXPECT_EQ(gen_mbnext_count(text.c_str(), pos), 4);
        EXPECT_EQ(gen_mbfloor_offset(text.c_str(), pos), 1 + 2 * size);
        EXPECT_EQ(gen_mbfloor_count(text.c_str(), pos), 3);
        EXPECT_EQ(gen_mbfloor_len(text.c_str(), pos), size);
        EXPECT_STREQ(gen_mbnext(text.c_str(), pos), "z");
    }
    EXPECT_EQ(gen_mbsrev(text.c_str()).get(), "z" + wide + wide + wide + "a");
    EXPECT_EQ(gen_mblen(wide.substr(0, 1).c_str()), 1);
}

}  // namespace
